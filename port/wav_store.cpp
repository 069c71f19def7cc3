/*
 * Builds a WAVE file in memory: the constructor writes the 44-byte header with zero sizes, append
 * adds whole stereo samples up to the limit, and file patches both size fields before writeWavFile
 * hands the bytes on.
 */
#include "port/wav_store.h"

#include "common/little_endian.h"
#include "platform/file_replace.h"

namespace {

constexpr u32 kFormatChunkBytes = 16;
constexpr u16 kPcm = 1;
constexpr u16 kChannels = 2;
constexpr u32 kSampleRate = 48'000;
constexpr u16 kBitsPerValue = 16;
constexpr u16 kBlockAlign = kChannels * kBitsPerValue / 8;  // bytes of one stereo sample
constexpr u32 kBytesPerSecond = kSampleRate * kBlockAlign;
constexpr size_t kRiffSizeOffset = 4;
// Offset 40 is the data chunk's size field, after 36 header bytes and the "data" tag.
constexpr size_t kDataSizeOffset = 40;

}  // namespace

// Rounded down to whole stereo samples, so a limit of 10 keeps 8 bytes.
WavStore::WavStore(u64 maxDataBytes) : maxDataBytes_(maxDataBytes / kStereoSampleBytes * kStereoSampleBytes) {
  bytes_ += "RIFF";
  appendLe32(bytes_, 0);  // sizes filled in by file()
  bytes_ += "WAVEfmt ";
  appendLe32(bytes_, kFormatChunkBytes);
  appendLe16(bytes_, kPcm);
  appendLe16(bytes_, kChannels);
  appendLe32(bytes_, kSampleRate);
  appendLe32(bytes_, kBytesPerSecond);
  appendLe16(bytes_, kBlockAlign);
  appendLe16(bytes_, kBitsPerValue);
  bytes_ += "data";
  appendLe32(bytes_, 0);
}

bool WavStore::append(std::span<const s16> values) {
  if (full_) return false;
  const u64 room = maxDataBytes_ - dataBytes();
  // Five values make two pairs, 8 bytes.
  u64 bytes = u64{values.size() / 2} * kStereoSampleBytes;  // a value without its pair is dropped
  if (bytes > room) {
    full_ = true;
    bytes = room;  // whole stereo samples: both are multiples of 4
  }
  for (const s16 v : values.first(bytes / sizeof(s16))) appendLe16(bytes_, static_cast<u16>(v));
  return full_;
}

std::string_view WavStore::file() {
  const u32 data = static_cast<u32>(dataBytes());
  // The RIFF size counts everything after its first 8 bytes: 100 data bytes give 136.
  setLe32(bytes_, kRiffSizeOffset, data + static_cast<u32>(kHeaderBytes - 8));
  setLe32(bytes_, kDataSizeOffset, data);
  return bytes_;
}

bool writeWavFile(const std::filesystem::path& path, WavStore& store, std::error_code& ec) {
  return replaceFileContents(path, store.file(), ec);
}
