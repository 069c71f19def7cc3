/*
 * Carries samples from push on the emulation thread to fill on the device's thread through queue_,
 * guarded by mutex_. open registers fill as the device callback. push appends values and drops the
 * oldest beyond capacity_. fill hands out queued values only once priming_ clears, and refills the
 * whole buffer with zeros after any shortfall. close drops the device and re-arms priming.
 */
#include "iop/audio_out.h"

#include <algorithm>

bool AudioOut::open(const DeviceOpener& opener) {
  // An open device is kept; a second open reports success without reopening.
  if (device_ != nullptr) return true;
  resumeLevel_ = kResumeLevel;
  capacity_ = kCapacity;
  device_ = opener(platform::AudioFormat{kSampleRate, kBufferFrames, kBufferCount},
                   [this](std::span<s16> buffer) { fill(buffer); });
  return device_ != nullptr;
}

void AudioOut::push(std::span<const s16> values) {
  if (device_ == nullptr) return;
  std::lock_guard lock(mutex_);
  queue_.insert(queue_.end(), values.begin(), values.end());
  // With 14,000 values queued, a push of 1,920 gives 15,920, and the oldest 1,520 are erased.
  if (queue_.size() > capacity_) queue_.erase(queue_.begin(), queue_.end() - static_cast<std::ptrdiff_t>(capacity_));
}

void AudioOut::close() {
  device_.reset();
  std::lock_guard lock(mutex_);
  queue_.clear();
  priming_ = true;
}

void AudioOut::fill(std::span<s16> buffer) {
  std::lock_guard lock(mutex_);
  if (priming_ && queue_.size() >= resumeLevel_) priming_ = false;
  const size_t count = priming_ ? 0 : std::min(buffer.size(), queue_.size());
  // With 1,000 values queued and a 1,920-value buffer, the buffer gets 1,000 values and 920 zeros,
  // and priming waits again for kResumeLevel values.
  if (count < buffer.size()) priming_ = true;  // an underrun, or still priming
  const auto taken = queue_.begin() + static_cast<std::ptrdiff_t>(count);
  std::copy(queue_.begin(), taken, buffer.begin());
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), s16{0});
  queue_.erase(queue_.begin(), taken);
}

u64 AudioOut::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool AudioOut::priming() const {
  std::lock_guard lock(mutex_);
  return priming_;
}
