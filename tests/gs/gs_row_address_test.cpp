// makeRowAddress addresses every pixel where GsMemory puts it: a marker
// written through GsMemory is found at the row address's word or halfword.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "gs/gs_memory.h"
#include "gs/gs_primitive.h"

namespace {

// Halfword h lives in word h >> 1, the low half when h is even and the high half when it is odd: h
// = 7 reads bits 16 to 31 of word 3.
u32 halfword(const GsMemory& m, u32 h) { return (m.words()[h >> 1] >> (16 * (h & 1))) & 0xFFFF; }

// For each frame format, 300 random cases of base, width and pixel each write a marker through
// GsMemory, which must then be found at the address row.frame gives for that pixel; the fixed seed
// makes any failure repeat.
TEST(RowAddress, FrameHalfMatchesGsMemory) {
  struct Format { u32 psm; bool halfwords; };
  std::mt19937 random(110);
  for (Format f : {Format{kPsmCt32, false}, Format{kPsmCt24, false}, Format{kPsmCt16, true}, Format{kPsmCt16s, true}}) {
    auto memory = std::make_unique<GsMemory>();
    for (int i = 0; i < 300; ++i) {
      GsDrawState s;
      s.fpsm = f.psm;
      s.fb16 = f.halfwords;
      s.fbp = (random() % 512) * 32;
      s.fbw = random() % 40;
      s.zpsm = kPsmZ32;
      const int x = static_cast<int>(random() % 2048), y = static_cast<int>(random() % 2048);
      memory->write(f.psm, static_cast<u16>(s.fbp), static_cast<u16>(s.fbw), x, y, 0xABCD);
      RowAddress row;
      makeRowAddress(&row, s, static_cast<u32>(y));
      // This is a word index for the 32- and 24-bit formats and a halfword index for the 16-bit
      // ones; only the low 16 bits are compared, which the 16-bit marker fills.
      const u32 at = row.frame.at(static_cast<u32>(x));
      const u32 found = f.halfwords ? halfword(*memory, at) : memory->words()[at] & 0xFFFF;
      memory->write(f.psm, static_cast<u16>(s.fbp), static_cast<u16>(s.fbw), x, y, 0);  // the next case starts clean
      ASSERT_EQ(found, 0xABCDu) << std::hex << f.psm << std::dec << " fbp " << s.fbp << " fbw " << s.fbw << " at " << x
                                << "," << y;
    }
  }
}

// The same check for the depth half: the Z format and zbp vary, while fpsm stays fixed at 32-bit.
TEST(RowAddress, DepthHalfMatchesGsMemory) {
  struct Format { u32 psm; bool halfwords; };
  std::mt19937 random(111);
  for (Format f : {Format{kPsmZ32, false}, Format{kPsmZ24, false}, Format{kPsmZ16, true}, Format{kPsmZ16s, true}}) {
    auto memory = std::make_unique<GsMemory>();
    for (int i = 0; i < 300; ++i) {
      GsDrawState s;
      s.zpsm = f.psm;
      s.zbp = (random() % 512) * 32;
      s.fbw = random() % 40;  // the depth buffer has the frame's width
      s.fpsm = kPsmCt32;
      const int x = static_cast<int>(random() % 2048), y = static_cast<int>(random() % 2048);
      memory->write(f.psm, static_cast<u16>(s.zbp), static_cast<u16>(s.fbw), x, y, 0x1234);
      RowAddress row;
      makeRowAddress(&row, s, static_cast<u32>(y));
      const u32 at = row.depth.at(static_cast<u32>(x));
      const u32 found = f.halfwords ? halfword(*memory, at) : memory->words()[at] & 0xFFFF;
      // Cleared as in the frame test, so each case's marker is the only one in memory when it is
      // looked up.
      memory->write(f.psm, static_cast<u16>(s.zbp), static_cast<u16>(s.fbw), x, y, 0);
      ASSERT_EQ(found, 0x1234u) << std::hex << f.psm << std::dec << " zbp " << s.zbp << " fbw " << s.fbw << " at " << x
                                << "," << y;
    }
  }
}

}  // namespace
