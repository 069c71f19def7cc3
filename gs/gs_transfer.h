#pragma once
// GS image transfers inside GS memory: host-to-local uploads, whose pixels
// arrive as image data through the GIF or HWREG, and local-to-local copies. A
// TRXDIR write starts one with the BITBLTBUF, TRXPOS and TRXREG in force; the
// local-to-host direction is not used and reads nothing.
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "common/types.h"
#include "gs/gs_block_range.h"
#include "gs/gs_memory.h"
#include "gs/gs_registers.h"

// The registers that describe a transfer, as they stood at its TRXDIR write.
struct TransferRegisters {
  BitBltBuf bitbltbuf;
  TrxPos trxpos;
  TrxReg trxreg;
};

// Transfer rectangles wrap at 2,048 pixels in x and y.
inline constexpr u32 kTransferCoordMask = 2047;

// Blocks that a transfer rectangle touches. A rectangle that wraps past x or y
// 2,047 lands in both corners of its buffer, so it counts as the whole memory.
BlockRange transferRange(u32 psm, u16 bp, u16 bw, u32 x, u32 y, u32 w, u32 h);

// 64-bit words that an upload of RRW x RRH pixels expects (pixels packed at
// bitsPerPixel(DPSM) bits, the last word padded).
u64 uploadWords(const TransferRegisters& regs);

// The upload step: the words are a bit stream, least significant bit first,
// word after word; each pixel takes the next bitsPerPixel(DPSM) bits and goes to
// the destination rectangle row by row from the top left. Ends after RRH rows or
// when the words run out (a partial last pixel is dropped).
void uploadImage(GsMemory& memory, const TransferRegisters& regs, std::span<const u64> words);

// The copy step: the whole source rectangle is read before anything is
// written, so an overlapping copy moves the picture as it was before the copy.
void copyImage(GsMemory& memory, const TransferRegisters& regs);

class Gs;

class GsTransfer {
public:
  explicit GsTransfer(Gs& gs) : gs_(gs) {}

  // A TRXDIR write. A host-to-local transfer still open writes the data it got
  // first.
  void start(const TransferRegisters& regs, TrxDir dir);

  // Image data of the open host-to-local transfer: two words per GIF IMAGE
  // quadword, one per HWREG write. Words while no transfer is open, or beyond
  // the words it expects, are dropped; the word that completes it submits it.
  void append(std::span<const u64> words);
  void append(u64 word) { append(std::span<const u64>(&word, 1)); }
  // GIF IMAGE quadwords, two words each, low half first.
  void append(std::span<const u128> quadwords);

  bool isOpen() const { return open_; }
  u64 expectedWords() const { return expectedWords_; }
  u64 receivedWords() const { return data_ ? data_->words.size() : 0; }

private:
  // The words of one upload; its step marks them read once it is done.
  struct UploadData {
    std::vector<u64> words;
    std::atomic<bool> consumed{false};
  };

  void submitUpload();
  void takeBuffer();

  Gs& gs_;
  bool open_ = false;
  u64 expectedWords_ = 0;
  std::shared_ptr<UploadData> data_;  // words of the open upload
  TransferRegisters regs_{};
};
