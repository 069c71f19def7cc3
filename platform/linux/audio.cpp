#include "platform/audio.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {

namespace {

// SDL's audio thread asks for each period through the callback.
class SdlAudioDevice final : public AudioDevice {
public:
  explicit SdlAudioDevice(AudioFill fill) : fill_(std::move(fill)) {}
  ~SdlAudioDevice() override {
    // Closing waits for a running callback and ends SDL's audio thread.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  bool open(const AudioFormat& format) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.sampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(format.bufferFrames);
    want.callback = &SdlAudioDevice::callback;
    want.userdata = this;
    // No allowed changes: SDL converts to the device, and every period is the size asked for.
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

private:
  static void SDLCALL callback(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    device->fill_(std::span(reinterpret_cast<s16*>(stream), static_cast<size_t>(bytes) / sizeof(s16)));
  }

  AudioFill fill_;
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
};

// Headless (no display) the program plays nothing, unless a driver was asked
// for by name, as the disk driver is in tests.
bool soundWanted() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("SDL_AUDIODRIVER") != nullptr;
}

}  // namespace

std::unique_ptr<AudioDevice> openAudioDevice(const AudioFormat& format, AudioFill fill) {
  if (!soundWanted()) return nullptr;
  auto device = std::make_unique<SdlAudioDevice>(std::move(fill));
  if (!device->open(format)) return nullptr;
  return device;
}

}  // namespace platform
