/*
 * Checks the GS image transfer unit end to end: word counts for each pixel width, host-to-local
 * uploads in every format, pixels that straddle word borders, wrapping at 2048, partial data
 * flushed by a new TRXDIR, dropped surplus data, and local-to-local copies. Each test builds a
 * fresh Machine, opens a transfer with start(), feeds image data through append() (via sendImage),
 * and reads the result back from GsMemory in some pixel format. The last test compares the memory
 * ranges computed for rectangles that wrap.
 */
#include "gs/gs_transfer.h"

#include <gtest/gtest.h>

#include "gs/gs.h"

#include <memory>
#include <vector>

#include "support/transfer_registers.h"

namespace {

using testing_support::bitbltbuf;
using testing_support::trxpos;
using testing_support::trxreg;

// Host-to-local registers: the source fields of BITBLTBUF and TRXPOS are zero, and only the
// destination buffer, position and size are set.
TransferRegisters upload(u32 dbp, u32 dbw, u32 dpsm, u32 x, u32 y, u32 w, u32 h) {
  return {{bitbltbuf(0, 0, 0, dbp, dbw, dpsm)}, {trxpos(0, 0, x, y)}, {trxreg(w, h)}};
}

// Local-to-local registers, with both source and destination buffers and positions.
TransferRegisters copy(u32 sbp, u32 sbw, u32 spsm, u32 sx, u32 sy, u32 dbp, u32 dbw, u32 dpsm, u32 dx, u32 dy,
                       u32 w, u32 h) {
  return {{bitbltbuf(sbp, sbw, spsm, dbp, dbw, dpsm)}, {trxpos(sx, sy, dx, dy)}, {trxreg(w, h)}};
}

// Mixes index and salt with multiplies and xor-shifts, so neighbouring pixels get unrelated bits
// and a misplaced or lost one shows; different salts give different sequences.
u32 pattern(u32 i, u32 salt) {
  u32 h = i * 0x9E3779B1u + salt * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  return h ^ (h >> 15);
}

// Packs pixel values into the 64-bit words of an image transfer, least
// significant bit first, one bit at a time.
std::vector<u64> packBits(const std::vector<u32>& pixels, u32 bits) {
  // Rounds the bit count up to whole words. For example, three 24-bit pixels are 72 bits, (72 +
  // 63) / 64 = 2 words, and the unused top bits stay zero.
  std::vector<u64> words((pixels.size() * bits + 63) / 64, 0);
  u64 position = 0;
  for (u32 value : pixels) {
    for (u32 b = 0; b < bits; ++b, ++position) {
      // Only the low `bits` bits of each value are read, so a pixel may run across two words.
      if ((value >> b) & 1) words[position / 64] |= u64{1} << (position % 64);
    }
  }
  return words;
}

// A transfer unit on a Gs with nothing drawn: every step runs at once.
struct Machine {
  // Declared first because memory and transfer are initialised from it, and members initialise in
  // declaration order.
  std::unique_ptr<Gs> gs = std::make_unique<Gs>();
  GsMemory* memory = &gs->memory;
  GsTransfer transfer{*gs};

  void start(const TransferRegisters& regs, u32 xdir) { transfer.start(regs, TrxDir{xdir}); }
  // Image data as the GIF delivers it: quadwords of two words.
  void sendImage(const std::vector<u64>& words) {
    for (size_t i = 0; i < words.size(); i += 2) {
      // With an odd number of words, the last quadword carries one word.
      const size_t n = std::min<size_t>(2, words.size() - i);
      transfer.append(std::span<const u64>(words.data() + i, n));
    }
  }
};

// One pixel format to upload, with the buffer width (bw, in 64-pixel units) to use for it.
struct UploadMode {
  const char* name;
  u32 psm;
  u32 bits;  // bits per pixel in the data
  u16 bw;
  // For example, PSMT8H stores into bits 24-31 and keeps 0x00FFFFFF, and PSMT4HL stores into bits
  // 24-27 and keeps 0xF0FFFFFF.
  u32 kept;  // bits of a 32-bit word that an upload leaves alone (32-bit layouts)
};

const UploadMode kUploadModes[] = {
    {"PSMCT32", kPsmCt32, 32, 2, 0},          {"PSMCT24", kPsmCt24, 24, 2, 0xFF000000},
    {"PSMCT16", kPsmCt16, 16, 2, 0},          {"PSMCT16S", kPsmCt16s, 16, 2, 0},
    {"PSMT8", kPsmT8, 8, 4, 0},               {"PSMT4", kPsmT4, 4, 4, 0},
    {"PSMT8H", kPsmT8h, 8, 2, 0x00FFFFFF},    {"PSMT4HL", kPsmT4hl, 4, 2, 0xF0FFFFFF},
    {"PSMT4HH", kPsmT4hh, 4, 2, 0x0FFFFFFF},  {"PSMZ32", kPsmZ32, 32, 2, 0},
    {"PSMZ24", kPsmZ24, 24, 2, 0xFF000000},   {"PSMZ16", kPsmZ16, 16, 2, 0},
    {"PSMZ16S", kPsmZ16s, 16, 2, 0},
};

// 32 needs its own case, because shifting 1u by 32 is undefined.
u32 mask(u32 bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

}  // namespace

// The expected count is w * h * bits rounded up to 64. For example, PSMT4 3x3 is 9 * 4 = 36 bits,
// which is 1 word; a zero width gives 0.
TEST(GsTransfer, WordsExpectedFromSizeAndPixelWidth) {
  const struct {
    u32 psm, w, h;
    u64 words;
  } cases[] = {
      {kPsmCt32, 8, 8, 32},
      {kPsmCt32, 1, 1, 1},   // half a word, padded
      {kPsmCt24, 3, 1, 2},   // 72 bits
      {kPsmCt24, 8, 1, 3},   // 192 bits exactly
      {kPsmCt16, 5, 3, 4},   // 240 bits
      {kPsmT8, 7, 1, 1},
      {kPsmT4, 3, 3, 1},     // 36 bits
      {kPsmT8h, 4, 4, 2},    // the H formats move 8 and 4 bits per pixel
      {kPsmT4hl, 16, 1, 1},
      {kPsmT4hh, 32, 2, 4},
      {kPsmZ24, 2, 1, 1},
      {kPsmCt32, 4095, 4095, (u64{4095} * 4095 * 32 + 63) / 64},
      {kPsmCt32, 0, 10, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uploadWords(upload(0, 1, c.psm, 0, 0, c.w, c.h)), c.words) << c.psm << " " << c.w << "x" << c.h;
  }
}

// Uploads at every pixel width, with odd widths and offsets inside and across
// page borders: each pixel takes the next bits of the stream and lands at its
// place, and nothing around the rectangle changes.
TEST(GsTransfer, HostToLocalUploadsEveryPixelWidth) {
  // Big enough to surround every rectangle below; the widest reaches x = 78.
  constexpr int kAreaW = 96;
  constexpr int kAreaH = 64;
  const struct {
    u32 x, y, w, h;
  } rects[] = {{0, 0, 1, 1}, {5, 7, 3, 5}, {61, 30, 17, 3}, {2, 1, 33, 9}};
  for (const UploadMode& mode : kUploadModes) {
    for (const auto& r : rects) {
      Machine m;
      // Something to keep: every word of the region carries a pattern first.
      for (u32 i = 0; i < 8 * 2048; ++i) m.memory->words()[i] = pattern(i, 1);
      std::vector<u32> before(kAreaW * kAreaH);
      std::vector<u32> beforeWords(kAreaW * kAreaH);
      for (int y = 0; y < kAreaH; ++y) {
        for (int x = 0; x < kAreaW; ++x) {
          before[y * kAreaW + x] = m.memory->read(mode.psm, 0, mode.bw, x, y);
          // The same spot read as a raw 32-bit word, for the kept-bits check below.
          beforeWords[y * kAreaW + x] = m.memory->read(kPsmCt32, 0, mode.bw, x, y);
        }
      }

      std::vector<u32> pixels(r.w * r.h);
      // Masked to the format's width, so the value read back can equal the value sent.
      for (u32 i = 0; i < pixels.size(); ++i) pixels[i] = pattern(i, mode.psm) & mask(mode.bits);
      const std::vector<u64> data = packBits(pixels, mode.bits);
      m.start(upload(0, mode.bw, mode.psm, r.x, r.y, r.w, r.h), TrxDir::kHostToLocal);
      ASSERT_TRUE(m.transfer.isOpen());
      // If this count did not match packBits, the transfer would close early or stay open.
      ASSERT_EQ(m.transfer.expectedWords(), data.size());
      m.sendImage(data);
      EXPECT_FALSE(m.transfer.isOpen()) << mode.name;

      for (int y = 0; y < kAreaH; ++y) {
        for (int x = 0; x < kAreaW; ++x) {
          const bool inside = x >= static_cast<int>(r.x) && x < static_cast<int>(r.x + r.w) &&
                              y >= static_cast<int>(r.y) && y < static_cast<int>(r.y + r.h);
          // Inside the rectangle, pixels follow the stream in row order; outside, they must be
          // unchanged.
          const u32 expected = inside ? pixels[(y - r.y) * r.w + (x - r.x)] : before[y * kAreaW + x];
          ASSERT_EQ(m.memory->read(mode.psm, 0, mode.bw, x, y), expected)
              << mode.name << " rect " << r.w << "x" << r.h << " at " << x << "," << y;
          const u32 word = m.memory->read(kPsmCt32, 0, mode.bw, x, y);
          // Catches uploads that write a whole word, such as a 24-bit mode overwriting alpha, or
          // an H mode touching bits outside its own.
          ASSERT_EQ(word & mode.kept, beforeWords[y * kAreaW + x] & mode.kept) << mode.name << " kept bits";
        }
      }
    }
  }
}

TEST(GsTransfer, Psmct24PixelsStraddleWordBorders) {
  Machine m;
  // Three 24-bit pixels in 72 bits: the third starts at bit 48 of word 0 and
  // ends in bits 0-7 of word 1.
  m.start(upload(0, 1, kPsmCt24, 0, 0, 3, 1), TrxDir::kHostToLocal);
  // Word 0 gives bits 0-23 = 0x112233 and bits 24-47 = 0xAABBCC, and its top 16 bits 0xEEDD plus
  // the low byte 0xCC of word 1 make 0xCCEEDD.
  m.sendImage({0xEEDD'AABBCC'112233ull, 0xCC});
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 0, 0), 0x112233u);
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 1, 0), 0xAABBCCu);
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 2, 0), 0xCCEEDDu);
}

TEST(GsTransfer, Psmt4TakesSixteenPixelsFromEachWord) {
  Machine m;
  m.start(upload(0, 2, kPsmT4, 0, 0, 16, 2), TrxDir::kHostToLocal);
  // Nibble x of a word sits at bits 4x: row 0 reads 0..15, and row 1 reads 15..0.
  m.sendImage({0xFEDCBA9876543210ull, 0x0123456789ABCDEFull});
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(m.memory->read(kPsmT4, 0, 2, x, 0), static_cast<u32>(x));
    EXPECT_EQ(m.memory->read(kPsmT4, 0, 2, x, 1), static_cast<u32>(15 - x));
  }
}

TEST(GsTransfer, UploadsWrapAt2048Pixels) {
  Machine m;
  std::vector<u32> pixels(16);
  for (u32 i = 0; i < 16; ++i) pixels[i] = 0x100 + i;
  // bw 32 is 2048 pixels wide. Rows 2047 and 2048 are touched, and row 2048 wraps to row 0.
  m.start(upload(0, 32, kPsmCt32, 2040, 2047, 8, 2), TrxDir::kHostToLocal);
  m.sendImage(packBits(pixels, 32));
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(m.memory->read(kPsmCt32, 0, 32, static_cast<int>(2040 + i), 2047), 0x100 + i);
    EXPECT_EQ(m.memory->read(kPsmCt32, 0, 32, static_cast<int>(2040 + i), 0), 0x108 + i);
  }
}

TEST(GsTransfer, NewTrxdirWritesThePartialDataFirst) {
  Machine m;
  m.start(upload(0, 1, kPsmCt32, 0, 0, 4, 4), TrxDir::kHostToLocal);
  // 4 * 4 pixels * 32 bits = 512 bits = 8 words.
  EXPECT_EQ(m.transfer.expectedWords(), 8u);
  // Three words hold six pixels; the transfer is still open and has written nothing to memory yet.
  m.sendImage({0x0000000200000001ull, 0x0000000400000003ull, 0x0000000600000005ull});
  EXPECT_TRUE(m.transfer.isOpen());
  EXPECT_EQ(m.transfer.receivedWords(), 3u);
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 0, 0), 0u);  // nothing written yet

  // A new start with TRXDIR none first stores the six buffered pixels, then closes. Pixel (2,1),
  // the seventh, stays zero.
  m.start(upload(0, 1, kPsmCt32, 0, 0, 4, 4), TrxDir::kNone);
  EXPECT_FALSE(m.transfer.isOpen());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, i % 4, i / 4), static_cast<u32>(i + 1));
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 2, 1), 0u);
}

TEST(GsTransfer, DataBeyondTheTransferOrWithoutOneIsDropped) {
  Machine m;
  // With no open transfer, append is ignored.
  m.transfer.append(0x1111111111111111ull);  // nothing open
  EXPECT_EQ(m.memory->words()[0], 0u);

  m.start(upload(0, 1, kPsmCt32, 0, 0, 2, 1), TrxDir::kHostToLocal);
  // A 2x1 rectangle needs one word, so the second word goes past the end and must not reach pixel
  // (2,0).
  m.transfer.append(std::vector<u64>{0x0000000B0000000Aull, 0xDDDDDDDDDDDDDDDDull});
  EXPECT_FALSE(m.transfer.isOpen());
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 0, 0), 0xAu);
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 1, 0), 0xBu);
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 2, 0), 0u);
  m.transfer.append(0xEEEEEEEEEEEEEEEEull);  // after completion
  EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 2, 0), 0u);
}

TEST(GsTransfer, EmptyRectangleOpensNoTransfer) {
  // A zero width or height means zero expected words, so nothing opens and later data is ignored.
  for (auto [w, h] : {std::pair{0u, 4u}, std::pair{4u, 0u}}) {
    Machine m;
    m.start(upload(0, 1, kPsmCt32, 0, 0, w, h), TrxDir::kHostToLocal);
    EXPECT_FALSE(m.transfer.isOpen());
    m.transfer.append(0x1234);
    EXPECT_EQ(m.memory->words()[0], 0u);
  }
}

TEST(GsTransfer, LocalToHostAndNoneMoveNothing) {
  for (u32 xdir : {TrxDir::kLocalToHost, TrxDir::kNone}) {
    Machine m;
    m.memory->words()[0] = 0x55;
    // Source word 0 holds 0x55, and the destination starts at (1,0); the value must not be copied
    // there.
    m.start(copy(0, 1, kPsmCt32, 0, 0, 0, 1, kPsmCt32, 1, 0, 4, 4), xdir);
    EXPECT_FALSE(m.transfer.isOpen());
    EXPECT_EQ(m.memory->read(kPsmCt32, 0, 1, 1, 0), 0u);
  }
}

// An overlapping copy moves the picture as it was before the copy, whichever
// way the rectangles overlap.
TEST(GsTransfer, OverlappingLocalCopyInBothDirections) {
  const struct {
    const char* what;
    u32 sx, sy, dx, dy;
  } cases[] = {
      {"down and right", 10, 12, 14, 15},
      {"up and left", 14, 15, 10, 12},
      {"right only, across a page border", 40, 3, 57, 3},
      {"down only", 3, 20, 3, 29},
  };
  for (const auto& c : cases) {
    Machine m;
    // Fills 32768 words so every source pixel has a distinct pattern value.
    for (u32 i = 0; i < 16 * 2048; ++i) m.memory->words()[i] = pattern(i, 2);
    std::vector<u32> before(128 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) before[y * 128 + x] = m.memory->read(kPsmCt32, 0, 2, x, y);
    // Odd sizes, so copies do not line up with block or page edges.
    const u32 w = 31;
    const u32 h = 23;
    // A local copy runs inside start() and needs no data.
    m.start(copy(0, 2, kPsmCt32, c.sx, c.sy, 0, 2, kPsmCt32, c.dx, c.dy, w, h), TrxDir::kLocalToLocal);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 128; ++x) {
        const bool inside = x >= static_cast<int>(c.dx) && x < static_cast<int>(c.dx + w) &&
                            y >= static_cast<int>(c.dy) && y < static_cast<int>(c.dy + h);
        const u32 expected =
            inside ? before[(y - c.dy + c.sy) * 128 + (x - c.dx + c.sx)] : before[y * 128 + x];
        ASSERT_EQ(m.memory->read(kPsmCt32, 0, 2, x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(GsTransfer, LocalCopyBetweenBuffersAndFormats) {
  Machine m;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) m.memory->write(kPsmT4, 0, 2, x, y, static_cast<u32>(x + y) & 0xF);
  // 4-bit to 4-bit in another buffer, and 4-bit into the top nibbles of a colour buffer.
  m.start(copy(0, 2, kPsmT4, 0, 0, 512, 4, kPsmT4, 100, 50, 32, 16), TrxDir::kLocalToLocal);
  m.start(copy(0, 2, kPsmT4, 0, 0, 1024, 1, kPsmT4hh, 1, 2, 32, 16), TrxDir::kLocalToLocal);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const u32 v = static_cast<u32>(x + y) & 0xF;
      ASSERT_EQ(m.memory->read(kPsmT4, 512, 4, 100 + x, 50 + y), v);
      ASSERT_EQ(m.memory->read(kPsmCt32, 1024, 1, 1 + x, 2 + y), v << 28);
    }
  }
}

TEST(GsTransfer, RangesOfRectanglesThatWrapCoverTheWholeMemory) {
  // Columns 2040..2048 cross x = 2047, and in the next line rows 2047..2048 cross y = 2047. Both
  // wrap, so the range covers all 16384 blocks.
  EXPECT_EQ(transferRange(kPsmCt32, 0, 1, 2040, 0, 9, 1), makeBlockRange(0, 16384));
  EXPECT_EQ(transferRange(kPsmCt32, 0, 1, 0, 2047, 1, 2), makeBlockRange(0, 16384));
  // 2040 + 8 ends exactly at 2048 without wrapping, so the range equals the plain block range of
  // the rectangle.
  EXPECT_EQ(transferRange(kPsmCt32, 0, 1, 2040, 2047, 8, 1), blockRange(kPsmCt32, 0, 1, 2040, 2047, 8, 1));
}
