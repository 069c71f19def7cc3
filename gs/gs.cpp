/*
 * Routes each GS register write and PACKED quadword into the general registers, one of the two
 * drawing contexts, the transfer, the CLUT loader or the vertex queue. writePacked unpacks a
 * quadword into a register value and mostly goes through writeRegister, whose vertex-register
 * shortcut hands every other number to writeOtherRegister. Writes other than vertex attributes and
 * kicks set stateDirty so the next kick decodes the draw state afresh; a CLUT load that reports a
 * change does the same. TRXDIR starts a transfer from the BITBLTBUF, TRXPOS and TRXREG values
 * already stored, so those must be written first.
 */
#include "gs/gs.h"

#include <bit>

namespace {

// Registers whose write leaves the decoded draw state as it is: the vertex
// attributes and the vertex kicks.
constexpr bool keepsDrawState(u32 reg) {
  using namespace gs_reg;
  // The range test relies on RGBAQ through XYZ2 having consecutive numbers in gs_reg; any number
  // placed inside that range would also count as keeping the draw state.
  return (reg >= kRgbaq && reg <= kXyz2) || reg == kFog || reg == kXyzf3 || reg == kXyz3;
}

// TEX2 replaces the palette fields of TEX0 (PSM, CBP, CPSM, CSM, CSA, CLD) and
// keeps the buffer fields (TBP0, TBW, TW, TH, TCC, TFX).
constexpr u64 kTex2KeptBits = 0x000F'FFFFull | (0x7FFull << 26);

// SIGNAL and LABEL: the bits of ID that IDMSK selects replace those of the
// stored identifier.
constexpr u32 maskedId(u32 stored, u64 value) {
  const u32 id = static_cast<u32>(value);
  const u32 mask = static_cast<u32>(value >> 32);
  // Worked example: stored 0x0000FFFF, ID 0x12345678, mask 0xFF00FF00 gives 0x12005600 |
  // 0x000000FF = 0x120056FF.
  return (id & mask) | (stored & ~mask);
}

// PACKED RGBAQ carries each colour component in the low byte of its own 32-bit word.
constexpr u32 low8(u32 word) { return word & 0xFF; }

}  // namespace

Gs::Gs() : transfer_(*this), clut_(*this), scheduler_(std::make_unique<GsScheduler>(*this)) {}

Gs::Gs(std::span<u32> memoryStorage)
    : memory(memoryStorage), transfer_(*this), clut_(*this), scheduler_(std::make_unique<GsScheduler>(*this)) {}

void Gs::writeOtherRegister(u32 reg, u64 value) {
  using namespace gs_reg;
  // Set before the switch, so even ignored numbers such as TEXFLUSH force a fresh decode at the
  // next kick.
  if (!keepsDrawState(reg)) stateDirty = true;
  GsContext& c1 = contexts[0];
  GsContext& c2 = contexts[1];
  switch (reg) {
    // A new PRIM empties the vertex queue, so no vertex of the previous primitive joins the next
    // one.
    case kPrim: regs.prim.bits = value; vertexCount_ = 0; break;
    case kRgbaq: regs.rgbaq = value; break;
    case kSt: regs.st = value; break;
    case kUv: regs.uv = value; break;
    case kXyzf2: case kXyzf3:
      // The fog byte (bits 56-63) is stored before the vertex is queued; only XYZF2 passes true as
      // the drawing flag.
      regs.fog = value & 0xFF00'0000'0000'0000ull;
      vertex(value, gsField(value, 32, 24), reg == kXyzf2);
      break;
    case kXyz2: case kXyz3: vertex(value, static_cast<u32>(value >> 32), reg == kXyz2); break;
    case kTex0_1: case kTex0_2:
      // The context index is the distance from TEX0_1, so TEX0_2 must follow it by one; the same
      // holds for TEX2 below.
      contexts[reg - kTex0_1].tex0.bits = value;
      loadClut(Tex0{value});
      break;
    case kClamp1: c1.clamp.bits = value; break;
    case kClamp2: c2.clamp.bits = value; break;
    case kFog: regs.fog = value; break;
    case kTex1_1: c1.tex1.bits = value; break;
    case kTex1_2: c2.tex1.bits = value; break;
    case kTex2_1: case kTex2_2: {
      Tex0& tex0 = contexts[reg - kTex2_1].tex0;
      // Bits in kTex2KeptBits stay from the stored TEX0, the rest come from the written value, and
      // the CLUT load then sees the merged word.
      tex0.bits = (tex0.bits & kTex2KeptBits) | (value & ~kTex2KeptBits);
      loadClut(tex0);
      break;
    }
    case kXyOffset1: c1.xyoffset.bits = value; break;
    case kXyOffset2: c2.xyoffset.bits = value; break;
    case kPrmodecont: regs.prmodecont = value; break;
    case kPrmode: regs.prmode.bits = value; break;
    case kTexclut: regs.texclut.bits = value; break;
    case kScanmsk: regs.scanmsk = value; break;
    case kMiptbp1_1: c1.miptbp1 = value; break;
    case kMiptbp1_2: c2.miptbp1 = value; break;
    case kMiptbp2_1: c1.miptbp2 = value; break;
    case kMiptbp2_2: c2.miptbp2 = value; break;
    case kTexa: regs.texa.bits = value; break;
    case kFogcol: regs.fogcol = value; break;
    case kScissor1: c1.scissor.bits = value; break;
    case kScissor2: c2.scissor.bits = value; break;
    case kAlpha1: c1.alpha.bits = value; break;
    case kAlpha2: c2.alpha.bits = value; break;
    case kDimx: regs.dimx = value; break;
    case kDthe: regs.dthe = value; break;
    case kColclamp: regs.colclamp = value; break;
    case kTest1: c1.test.bits = value; break;
    case kTest2: c2.test.bits = value; break;
    case kPabe: regs.pabe = value; break;
    case kFba1: c1.fba = value; break;
    case kFba2: c2.fba = value; break;
    case kFrame1: c1.frame.bits = value; break;
    case kFrame2: c2.frame.bits = value; break;
    case kZbuf1: c1.zbuf.bits = value; break;
    case kZbuf2: c2.zbuf.bits = value; break;
    case kBitbltbuf: regs.bitbltbuf.bits = value; break;
    case kTrxpos: regs.trxpos.bits = value; break;
    case kTrxreg: regs.trxreg.bits = value; break;
    case kTrxdir: regs.trxdir.bits = value; startTransfer(); break;
    // HWREG data goes to the open transfer exactly like GIF IMAGE quadwords.
    case kHwreg: transfer_.append(value); break;
    case kSignal:
      events |= kEventSignal;
      ++signalCount;
      // SIGNAL changes only SIGID in the low half, keeping LBLID in the high half.
      sigLblId = (sigLblId & 0xFFFF'FFFF'0000'0000ull) | maskedId(static_cast<u32>(sigLblId), value);
      break;
    case kFinish:
      events |= kEventFinish;
      ++finishCount;
      break;
    case kLabel:
      // LABEL changes only LBLID in the high half.
      sigLblId = (sigLblId & 0xFFFF'FFFFull) | u64{maskedId(static_cast<u32>(sigLblId >> 32), value)} << 32;
      break;
    default:  // TEXFLUSH and undefined numbers
      break;
  }
}

void Gs::writePacked(u32 descriptor, const u128& q) {
  using namespace gs_reg;
  constexpr unsigned kAdcBit = 111 - 64;  // bit 111: the vertex does not kick
  // When ADC is set, XYZ2 and XYZF2 are rewritten as XYZ3 and XYZF3, which queue the vertex
  // without drawing.
  const bool adc = (q.ud[1] >> kAdcBit) & 1;
  switch (descriptor) {
    // Only the low 11 bits of the first word reach PRIM.
    case kPrim: writeRegister(kPrim, q.uw[0] & 0x7FF); break;
    case kRgbaq: {
      const u32 rgba = low8(q.uw[0]) | low8(q.uw[1]) << 8 | low8(q.uw[2]) << 16 | low8(q.uw[3]) << 24;
      // The upper half of RGBAQ is kept; only the four colour bytes change.
      regs.rgbaq = (regs.rgbaq & 0xFFFF'FFFF'0000'0000ull) | rgba;
      break;
    }
    case kSt:
      regs.st = q.ud[0];
      // PACKED ST also carries Q in word 2, which replaces the upper half of RGBAQ.
      regs.rgbaq = (regs.rgbaq & 0xFFFF'FFFFull) | u64{q.uw[2]} << 32;
      break;
    // U and V keep 14 bits each, from words 0 and 1.
    case kUv: regs.uv = (q.uw[0] & 0x3FFF) | (q.uw[1] & 0x3FFF) << 16; break;
    case kXyzf2: {
      const u64 value = (q.uw[0] & 0xFFFF) | (q.uw[1] & 0xFFFF) << 16 | u64{gsField(q.uw[2], 4, 24)} << 32 |
                        u64{gsField(q.uw[3], 4, 8)} << 56;
      writeRegister(adc ? kXyzf3 : kXyzf2, value);
      break;
    }
    case kXyz2: {
      const u64 value = (q.uw[0] & 0xFFFF) | (q.uw[1] & 0xFFFF) << 16 | u64{q.uw[2]} << 32;
      writeRegister(adc ? kXyz3 : kXyz2, value);
      break;
    }
    case kFog: regs.fog = u64{gsField(q.uw[3], 4, 8)} << 56; break;
    // Any register may be reached this way, including PRIM and the vertex kicks, through the same
    // writeRegister path.
    case 0xE: writeRegister(q.ub[8], q.ud[0]); break;  // A+D: the register number in bits 64-71
    case 0xF: break;                                    // NOP
    default: writeRegister(descriptor, q.ud[0]); break;  // TEX0, CLAMP, 0x0B, XYZF3, XYZ3
  }
}

void Gs::startTransfer() { transfer_.start({regs.bitbltbuf, regs.trxpos, regs.trxreg}, regs.trxdir); }

void Gs::loadClut(Tex0 tex0) {
  // Only a load that reports a change marks the draw state dirty.
  if (clut_.load(tex0, regs.texclut, regs.texa)) stateDirty = true;
}
