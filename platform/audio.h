#pragma once
// The sound device: plays interleaved 16-bit stereo buffers that its own
// thread asks for, one at a time, through a fill function. What goes into a
// buffer is decided by the caller (the audio output's queue); the device only
// plays it.
#include <functional>
#include <memory>
#include <span>

#include "common/types.h"

namespace platform {

struct AudioFormat {
  u32 sampleRate;    // stereo samples per second
  u32 bufferFrames;  // stereo samples per device buffer
  u32 bufferCount;   // buffers the device keeps queued, where it has a choice
};

// Fills one buffer of interleaved left, right values, all of them; called on
// the device's thread.
using AudioFill = std::function<void(std::span<s16> values)>;

// An open device, playing. Destroying it stops its thread (no fill call runs
// afterwards) and closes the device.
class AudioDevice {
public:
  virtual ~AudioDevice() = default;
};

// Opens the system's default output in the format and starts it; null when no
// device opens (or, on Linux, when there is neither a display nor an audio
// driver named in SDL_AUDIODRIVER).
std::unique_ptr<AudioDevice> openAudioDevice(const AudioFormat& format, AudioFill fill);

}  // namespace platform
