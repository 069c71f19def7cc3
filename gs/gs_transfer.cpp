/*
 * Turns TRXDIR writes and the image words that follow them into moves of GS memory. start keeps
 * the registers of a host-to-local upload, sizes it with uploadWords and takes a word buffer;
 * append collects words until that count is reached, and submitUpload then hands them either to
 * the renderer after flushing draws, or to a GS step tagged with the blocks it writes. A
 * local-to-local copy takes the same two ways at once. The upload buffer is shared with its step,
 * whose consumed flag lets takeBuffer reuse it.
 */
#include "gs/gs_transfer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "gs/gs.h"

namespace {

// Coordinates run from 0 to 2047, so the limit is 2048; a rectangle whose last pixel passes 2047
// wraps.
constexpr u32 kTransferCoordLimit = kTransferCoordMask + 1;
// Room reserved for an upload's words up front (8 MiB); larger ones grow.
constexpr u64 kReservedWords = 1 << 20;

template <u32 Psm>
void uploadPixels(GsMemory& memory, const TransferRegisters& regs, std::span<const u64> words) {
  constexpr u64 kBits = bitsPerPixel(Psm);
  const BitBltBuf& buf = regs.bitbltbuf;
  const u32 width = regs.trxreg.rrw();
  const u32 height = regs.trxreg.rrh();
  // Example: three words of 24-bit pixels hold 192 / 24 = 8 whole pixels, so a short upload stops
  // after pixel 8 rather than reading past the span.
  const u64 available = words.size() * 64 / kBits;  // whole pixels in the data
  u64 bit = 0;
  u64 pixel = 0;
  for (u32 row = 0; row < height; ++row) {
    // Rows wrap at the mask: DSAY 2040 plus row 10 is 2050 & 2047 = 2.
    const int y = static_cast<int>((regs.trxpos.dsay() + row) & kTransferCoordMask);
    for (u32 column = 0; column < width; ++column, ++pixel, bit += kBits) {
      if (pixel == available) return;
      const u64 offset = bit & 63;
      u64 value = words[bit >> 6] >> offset;
      // Example: the 24-bit pixel 2 starts at bit 48, so it takes 16 bits from word 0 and its last
      // 8 from word 1, shifted up by 16.
      if constexpr (64 % kBits != 0) {
        // 24-bit pixels straddle words; the next word exists since the pixel is whole.
        if (offset + kBits > 64) value |= words[(bit >> 6) + 1] << (64 - offset);
      }
      const int x = static_cast<int>((regs.trxpos.dsax() + column) & kTransferCoordMask);
      memory.write<Psm>(buf.dbp(), buf.dbw(), x, y, static_cast<u32>(value));
    }
  }
}

// Reads rrw x rrh pixels row by row from the top left, the same order in which writeRectangle
// consumes them.
template <u32 Psm>
void readRectangle(const GsMemory& memory, const TransferRegisters& regs, u32* out) {
  const BitBltBuf& buf = regs.bitbltbuf;
  for (u32 row = 0; row < regs.trxreg.rrh(); ++row) {
    const int y = static_cast<int>((regs.trxpos.ssay() + row) & kTransferCoordMask);
    for (u32 column = 0; column < regs.trxreg.rrw(); ++column) {
      const int x = static_cast<int>((regs.trxpos.ssax() + column) & kTransferCoordMask);
      *out++ = memory.read<Psm>(buf.sbp(), buf.sbw(), x, y);
    }
  }
}

template <u32 Psm>
void writeRectangle(GsMemory& memory, const TransferRegisters& regs, const u32* in) {
  const BitBltBuf& buf = regs.bitbltbuf;
  for (u32 row = 0; row < regs.trxreg.rrh(); ++row) {
    const int y = static_cast<int>((regs.trxpos.dsay() + row) & kTransferCoordMask);
    for (u32 column = 0; column < regs.trxreg.rrw(); ++column) {
      const int x = static_cast<int>((regs.trxpos.dsax() + column) & kTransferCoordMask);
      memory.write<Psm>(buf.dbp(), buf.dbw(), x, y, *in++);
    }
  }
}

}  // namespace

BlockRange transferRange(u32 psm, u16 bp, u16 bw, u32 x, u32 y, u32 w, u32 h) {
  // max(w, 1) still checks the start of an empty rectangle. Example: x 2000 with w 100 reaches
  // 2100 > 2048 and counts as all memory, while x 1948 with w 100 reaches exactly 2048 and keeps
  // its own range.
  if (x + std::max(w, 1u) > kTransferCoordLimit || y + std::max(h, 1u) > kTransferCoordLimit) {
    return makeBlockRange(0, kGsMemoryBlocks);
  }
  return blockRange(psm, bp, bw, x, y, w, h);
}

u64 uploadWords(const TransferRegisters& regs) {
  // Example: 3 x 1 pixels of 24 bits are 72 bits, which round up to 2 words; the 64-bit product
  // keeps large rectangles from overflowing.
  const u64 bits = u64{regs.trxreg.rrh()} * regs.trxreg.rrw() * bitsPerPixel(regs.bitbltbuf.dpsm());
  return (bits + 63) / 64;
}

void uploadImage(GsMemory& memory, const TransferRegisters& regs, std::span<const u64> words) {
  visitPsm(regs.bitbltbuf.dpsm(), [&](auto mode) { uploadPixels<mode.value>(memory, regs, words); });
}

void copyImage(GsMemory& memory, const TransferRegisters& regs) {
  // An undefined source mode reads as 0; an undefined destination takes nothing.
  std::vector<u32> pixels(u64{regs.trxreg.rrw()} * regs.trxreg.rrh(), 0);
  visitPsm(regs.bitbltbuf.spsm(), [&](auto mode) { readRectangle<mode.value>(memory, regs, pixels.data()); });
  visitPsm(regs.bitbltbuf.dpsm(), [&](auto mode) { writeRectangle<mode.value>(memory, regs, pixels.data()); });
}

void GsTransfer::start(const TransferRegisters& regs, TrxDir dir) {
  // An open upload is submitted first with the words it has; uploadPixels stops where they run
  // out.
  if (open_) submitUpload();
  GsRenderer* renderer = gs_.renderer();
  switch (dir.xdir()) {
    case TrxDir::kHostToLocal:
      regs_ = regs;
      expectedWords_ = uploadWords(regs);
      takeBuffer();
      // An upload of zero width or height never opens, so append drops all of its data.
      open_ = expectedWords_ > 0;
      break;
    case TrxDir::kLocalToLocal: {
      if (renderer != nullptr) {
        // Draws are flushed first so that the copy sees every primitive recorded before it.
        gs_.flushDraws();
        renderer->localCopy(regs.bitbltbuf.bits, regs.trxpos.bits, regs.trxreg.bits);
        break;
      }
      const BitBltBuf& buf = regs.bitbltbuf;
      const TrxPos& pos = regs.trxpos;
      const u32 w = regs.trxreg.rrw();
      const u32 h = regs.trxreg.rrh();
      const BlockRange reads = transferRange(buf.spsm(), buf.sbp(), buf.sbw(), pos.ssax(), pos.ssay(), w, h);
      const BlockRange writes = transferRange(buf.dpsm(), buf.dbp(), buf.dbw(), pos.dsax(), pos.dsay(), w, h);
      // regs is captured by value, so the step keeps the registers of this copy however they
      // change later.
      gs_.runOrQueueStep([&memory = gs_.memory, regs] { copyImage(memory, regs); }, {&reads, 1}, {&writes, 1});
      break;
    }
    default:  // local to host and "none": nothing moves
      break;
  }
}

// An upload's words usually outlive it only briefly: the buffer of the last
// one is reused once its step has read it, which spares a large upload a
// fresh allocation every time.
void GsTransfer::takeBuffer() {
  // Acquire pairs with the step's release store, so the step has finished reading the words before
  // they are cleared.
  if (data_ && data_->consumed.load(std::memory_order_acquire)) {
    data_->consumed.store(false, std::memory_order_relaxed);
    data_->words.clear();
  } else {
    data_ = std::make_shared<UploadData>();
  }
  // Example: a 3,000,000-word upload reserves 1,048,576 words and grows past that as words arrive.
  data_->words.reserve(static_cast<size_t>(std::min(expectedWords_, kReservedWords)));
}

void GsTransfer::append(std::span<const u64> words) {
  if (!open_) return;
  std::vector<u64>& data = data_->words;
  // data never holds more than expectedWords_, so room does not go below zero.
  const u64 room = expectedWords_ - data.size();
  const auto taken = words.first(static_cast<size_t>(std::min<u64>(room, words.size())));
  data.insert(data.end(), taken.begin(), taken.end());
  if (data.size() == expectedWords_) submitUpload();
}

void GsTransfer::append(std::span<const u128> quadwords) {
  if (!open_) return;
  std::vector<u64>& data = data_->words;
  // Two words per quadword, capped by the room left; with one word of room, only the low half of
  // the first quadword is taken.
  const u64 words = std::min<u64>(expectedWords_ - data.size(), u64{quadwords.size()} * 2);
  const size_t at = data.size();
  data.resize(at + static_cast<size_t>(words));
  std::memcpy(data.data() + at, quadwords.data(), static_cast<size_t>(words) * sizeof(u64));
  if (data.size() == expectedWords_) submitUpload();
}

void GsTransfer::submitUpload() {
  // Cleared first, so appends that arrive after this are dropped.
  open_ = false;
  if (GsRenderer* renderer = gs_.renderer()) {
    gs_.flushDraws();
    renderer->upload(regs_.bitbltbuf.bits, regs_.trxpos.bits, regs_.trxreg.bits, data_->words);
    // The renderer has taken the words by the time upload returns, so the buffer may be reused at
    // once.
    data_->consumed.store(true, std::memory_order_relaxed);
    return;
  }
  const BitBltBuf& buf = regs_.bitbltbuf;
  const BlockRange writes = transferRange(buf.dpsm(), buf.dbp(), buf.dbw(), regs_.trxpos.dsax(), regs_.trxpos.dsay(),
                                          regs_.trxreg.rrw(), regs_.trxreg.rrh());
  // The step shares the words: it may run after the next transfer has begun,
  // which then takes a buffer of its own.
  GsStep step = [&memory = gs_.memory, regs = regs_, data = data_] {
    uploadImage(memory, regs, data->words);
    data->consumed.store(true, std::memory_order_release);
  };
  // An upload reads no GS memory, so it names no read range.
  gs_.runOrQueueStep(std::move(step), {}, {&writes, 1});
}
