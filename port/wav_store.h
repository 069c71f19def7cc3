#pragma once
// The sound of a --wav run, kept as the bytes of the RIFF WAVE file it ends
// as: a 44-byte header (PCM, 48,000 Hz, 2 channels, 16 bits), then every
// frame's interleaved values, left then right, little-endian. The header's
// sizes are 32-bit: the store keeps at most the whole stereo samples whose
// data size still fits (data size + 36 <= 0xFFFFFFFF, about 6 h 12 min of
// sound), so that the file never lies about its data.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "common/types.h"

class WavStore {
public:
  static constexpr u64 kHeaderBytes = 44;
  static constexpr u64 kStereoSampleBytes = 4;
  // The largest data size whose RIFF size (data size + 36) fits in 32 bits,
  // in whole stereo samples.
  static constexpr u64 kMaxDataBytes = (0xFFFF'FFFFull - (kHeaderBytes - 8)) / kStereoSampleBytes * kStereoSampleBytes;

  // A store that keeps at most `maxDataBytes` of sound (whole stereo samples).
  explicit WavStore(u64 maxDataBytes = kMaxDataBytes);

  // Appends interleaved values. True only for the call at which the store
  // became full and began to drop what does not fit.
  bool append(std::span<const s16> values);

  u64 dataBytes() const { return bytes_.size() - kHeaderBytes; }
  bool full() const { return full_; }
  // The whole file, its header sizes filled in.
  std::string_view file();

private:
  std::string bytes_;
  u64 maxDataBytes_;
  bool full_ = false;
};

// Writes the store's file to `path` through a temporary file; false with ec
// set when it cannot.
bool writeWavFile(const std::filesystem::path& path, WavStore& store, std::error_code& ec);
