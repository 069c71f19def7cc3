#pragma once
// The host sound output. The emulation thread hands over each frame's samples
// in one burst; the sound device takes them steadily, one 20 ms buffer at a
// time, on its own thread. A bounded queue under a mutex sits between the two:
// it keeps at most 150 ms (the oldest samples are dropped), and after running
// dry it plays silence until 60 ms have built up again, so that an underrun
// costs one gap instead of a stutter.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "common/types.h"
#include "platform/audio.h"

class AudioOut {
public:
  static constexpr u32 kSampleRate = 48000;
  static constexpr u32 kBufferFrames = 960;  // stereo samples per device buffer (20 ms)
  static constexpr u32 kBufferValues = kBufferFrames * 2;
  static constexpr u32 kBufferCount = 4;
  static constexpr u64 kResumeLevel = 5760;  // queued values that end priming (2,880 stereo samples, 60 ms)
  static constexpr u64 kCapacity = 14400;    // most values the queue keeps (7,200 stereo samples, 150 ms)

  // How a device is opened: the system's by default, a stand-in in tests.
  using DeviceOpener =
      std::function<std::unique_ptr<platform::AudioDevice>(const platform::AudioFormat&, platform::AudioFill)>;

  AudioOut() = default;
  ~AudioOut() { close(); }
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Opens the device and starts it playing (silence at first). False when no
  // device opens: the run goes on without sound and push keeps nothing.
  bool open(const DeviceOpener& opener = platform::openAudioDevice);
  bool isOpen() const { return device_ != nullptr; }
  // Queues one frame's interleaved samples (an even count); ignored while closed.
  void push(std::span<const s16> values);
  // Stops the device's thread, then closes the device.
  void close();

  // The filling of one device buffer, on the device's thread: queued values
  // when there are enough, zeros for the rest.
  void fill(std::span<s16> buffer);

  u64 queued() const;
  bool priming() const;

private:
  std::unique_ptr<platform::AudioDevice> device_;
  mutable std::mutex mutex_;  // guards queue_ and priming_
  std::deque<s16> queue_;
  u64 resumeLevel_ = kResumeLevel;
  u64 capacity_ = kCapacity;
  bool priming_ = true;
};
