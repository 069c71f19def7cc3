/*
 * Plays 16-bit stereo sound through waveOut, with a ring of buffers that a callback fills.
 * openAudioDevice builds the device and then calls open. open creates the event, opens the default
 * device, prepares every buffer and starts a feeder thread at time-critical priority. Each time
 * the device signals the event, the feeder fills each buffer the device has finished and queues it
 * again. The destructor stops and joins the feeder before it resets and closes the device, so no
 * buffer is queued after the reset.
 */
#include "platform/audio.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr WORD kChannels = 2;
constexpr WORD kBitsPerSample = 16;
// The feeder also wakes on this timeout when no buffer finishes, so it sees stopping_ within about
// 50 ms.
constexpr DWORD kWaitMs = 50;  // bounds how long a stop request waits while the device is idle

// waveOut with an auto-reset event that the device signals when a buffer is
// done, and a time-critical feeder thread that refills every done buffer.
class WaveOutDevice final : public AudioDevice {
public:
  // Each buffer holds bufferFrames interleaved left/right samples; 512 frames, for example, give
  // 1024 s16 values, which is 2048 bytes.
  WaveOutDevice(const AudioFormat& format, AudioFill fill)
      : fill_(std::move(fill)),
        headers_(format.bufferCount),
        buffers_(format.bufferCount, std::vector<s16>(size_t{format.bufferFrames} * kChannels, 0)) {}

  ~WaveOutDevice() override {
    if (device_ != nullptr) {
      stopping_ = true;
      SetEvent(event_);
      if (feeder_.joinable()) feeder_.join();
      // The feeder is joined first so that it cannot queue a buffer after this reset; the reset
      // hands back every queued buffer so that unpreparing them can succeed.
      waveOutReset(device_);
      for (WAVEHDR& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof header);
      waveOutClose(device_);
    }
    // The event is closed last because the feeder waits on it; when open failed before device_ was
    // set, this is the only cleanup.
    if (event_ != nullptr) CloseHandle(event_);
  }
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  bool open(const AudioFormat& format) {
    // An auto-reset event that starts unsignalled; one wait consumes one signal.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_ == nullptr) return false;
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = kChannels;
    wave.nSamplesPerSec = format.sampleRate;
    wave.wBitsPerSample = kBitsPerSample;
    wave.nBlockAlign = kChannels * kBitsPerSample / 8;
    // One frame is 2 channels of 2 bytes, 4 bytes in all, so 48000 Hz gives 192000 bytes a second.
    wave.nAvgBytesPerSec = format.sampleRate * wave.nBlockAlign;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &wave, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
      // The event stays set and is closed by the destructor.
      return false;
    }
    device_ = device;
    // Every buffer starts done, so that the feeder fills all of them at once.
    for (size_t i = 0; i < headers_.size(); ++i) {
      WAVEHDR& header = headers_[i];
      header = WAVEHDR{};
      header.lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
      header.dwBufferLength = static_cast<DWORD>(buffers_[i].size() * sizeof(s16));
      waveOutPrepareHeader(device_, &header, sizeof header);
      header.dwFlags |= WHDR_DONE;
    }
    feeder_ = std::thread([this] { feedLoop(); });
    // This wakes the feeder for its first pass at once, without waiting out kWaitMs.
    SetEvent(event_);
    return true;
  }

private:
  void feedLoop() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    while (!stopping_) {
      // Several finished buffers may share one signal of the auto-reset event, so every header is
      // scanned, not just one.
      WaitForSingleObject(event_, kWaitMs);
      for (size_t i = 0; i < headers_.size(); ++i) {
        WAVEHDR& header = headers_[i];
        if ((header.dwFlags & WHDR_DONE) == 0) continue;
        fill_(buffers_[i]);
        header.dwFlags &= ~WHDR_DONE;
        waveOutWrite(device_, &header, sizeof header);
      }
    }
  }

  AudioFill fill_;
  HWAVEOUT device_ = nullptr;
  HANDLE event_ = nullptr;
  std::vector<WAVEHDR> headers_;
  std::vector<std::vector<s16>> buffers_;
  std::atomic<bool> stopping_{false};
  std::thread feeder_;
};

}  // namespace

std::unique_ptr<AudioDevice> openAudioDevice(const AudioFormat& format, AudioFill fill) {
  auto device = std::make_unique<WaveOutDevice>(format, std::move(fill));
  // On failure the device is destroyed, which closes whatever open had created, and the caller
  // gets null.
  if (!device->open(format)) return nullptr;
  return device;
}

}  // namespace platform
