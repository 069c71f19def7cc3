/*
 * Copies voice data between IOP memory and sound RAM, and starts and reports the looping stream of
 * one of the two SPU2 channels.
 */
#include "iop/sound_transfers.h"

#include <algorithm>
#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"

namespace {

constexpr u32 kStatusHalfShift = 24;  // the half being played, above the 24-bit address
constexpr u32 kStatusAddressMask = 0xFFFFFF;
constexpr u64 kBytesPerStereoSample = 4;
constexpr u32 kMinRing = 8;  // a smaller ring has no halves to report

}  // namespace

u32 transferVoiceData(Spu2& spu2, u8* iop, u32 size, u32 spuAddress, bool toIop) {
  const u32 start = spuAddress & Spu2::kSoundRamMask;
  // The copy is cut at the end of sound RAM and never wraps: start 0x1FFFF0 with size 64 moves 16
  // bytes.
  const u32 count = std::min(size, Spu2::kSoundRamSize - start);
  u8* spu = spu2.soundRam.data() + start;
  if (toIop) {
    std::memmove(iop, spu, count);
  } else {
    std::memmove(spu, iop, count);
  }
  return count;
}

void startLoopingTransfer(IopKernel& iop, int channel, u32 iopAddress, u32 size) {
  // Only bit 0 of the channel is used, so any int picks stream 0 or 1.
  const size_t c = static_cast<size_t>(channel & 1);
  iop.spu2.streams[c] = {true, iopAddress, size, 0};
  iop.halfBlocks[c] = 0;
}

u32 loopingTransferStatus(const Spu2& spu2, int channel) {
  const Spu2::Stream& stream = spu2.streams[static_cast<size_t>(channel & 1)];
  if (!stream.active || stream.size < kMinRing) return 0;
  // Example: size 4,096 and position 600 give byte 2,400, at or past 2,048, so half 1.
  const u64 played = (stream.position * kBytesPerStereoSample) % stream.size;  // byte offset in the ring
  const u32 half = played >= stream.size / 2 ? 1 : 0;
  return half << kStatusHalfShift | (static_cast<u32>(played + stream.iopAddress) & kStatusAddressMask);
}
