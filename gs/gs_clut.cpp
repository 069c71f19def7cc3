#include "gs/gs_clut.h"

#include <utility>

#include "gs/gs.h"
#include "gs/pixel/texel_decode.h"

namespace {

constexpr u32 kCsm1FullSide = 16;  // CSM1: 256 colours as 16 x 16 pixels
constexpr u32 kCsm1HalfWidth = 8;  // CSM1: 16 colours as 8 x 2 pixels
constexpr u32 kCsm1HalfHeight = 2;
constexpr u32 kCsm2ColumnUnit = 16;  // TEXCLUT.COU counts 16 pixels

// Colours of a palettised texture mode: 256, 16, or 0 for a mode without one.
constexpr u32 paletteSize(u32 texturePsm) {
  switch (texturePsm) {
    case kPsmT8: case kPsmT8h: return 256;
    case kPsmT4: case kPsmT4hl: case kPsmT4hh: return 16;
    default: return 0;
  }
}

// CSM1 keeps a 256-colour palette in 16 x 16 pixels whose order swaps bits 3
// and 4 of the entry number: entries 8-15 lie where 16-23 would.
constexpr u32 csm1Position(u32 entry) { return ((entry >> 1) & 8) | ((entry & 8) << 1) | (entry & 0xE7); }

template <u32 Psm>
void readEntries(const GsMemory& memory, const ClutLoad& load, ClutTable& out) {
  const u32 count = load.full ? 256 : 16;
  for (u32 i = 0; i < count; ++i) {
    u32 x = 0;
    u32 y = 0;
    u16 width = 1;
    if (load.csm2) {
      x = load.cou * kCsm2ColumnUnit + i;
      y = load.cov;
      width = load.cbw;
    } else if (load.full) {
      const u32 d = csm1Position(i);
      x = d % kCsm1FullSide;
      y = d / kCsm1FullSide;
    } else {
      x = i % kCsm1HalfWidth;
      y = i / kCsm1HalfWidth;
    }
    u32 colour = memory.read<Psm>(load.cbp, width, static_cast<int>(x), static_cast<int>(y));
    if constexpr (Psm != kPsmCt32) colour = expandClutColour16(colour, load.texa);
    out[load.full ? i : (i + load.csa * 16) & 0xFF] = colour;
  }
}

}  // namespace

ClutLoad ClutLoad::decode(Tex0 tex0, TexClut texclut, Texa texa) {
  ClutLoad load;
  load.psm = clutStorageMode(tex0.cpsm());
  load.cbp = tex0.cbp();
  load.cbw = texclut.cbw();
  load.cou = texclut.cou();
  load.cov = texclut.cov();
  load.csm2 = tex0.csm() != 0;
  load.full = paletteSize(tex0.psm()) == 256;
  load.csa = tex0.csa();
  load.texa = texa;
  return load;
}

u32 clutStorageMode(u32 cpsm) {
  if (cpsm == kPsmCt32) return kPsmCt32;
  if (cpsm == kPsmCt16s) return kPsmCt16s;
  return kPsmCt16;
}

u32 expandClutColour16(u32 colour, Texa texa) { return texaColour16(colour, texa.aem(), texa.ta0(), texa.ta1()); }

BlockRange clutReadRange(const ClutLoad& load) {
  const u32 count = load.full ? 256 : 16;
  if (load.csm2) return blockRange(load.psm, load.cbp, load.cbw, load.cou * kCsm2ColumnUnit, load.cov, count, 1);
  if (load.full) return blockRange(load.psm, load.cbp, 1, 0, 0, kCsm1FullSide, kCsm1FullSide);
  return blockRange(load.psm, load.cbp, 1, 0, 0, kCsm1HalfWidth, kCsm1HalfHeight);
}

void fillClut(const GsMemory& memory, const ClutLoad& load, const ClutTable& previous, ClutTable& out) {
  out = previous;
  switch (load.psm) {
    case kPsmCt32: readEntries<kPsmCt32>(memory, load, out); break;
    case kPsmCt16s: readEntries<kPsmCt16s>(memory, load, out); break;
    default: readEntries<kPsmCt16>(memory, load, out); break;
  }
}

GsClut::GsClut(Gs& gs) : gs_(gs), current_(std::make_shared<const ClutTable>()) {}

bool GsClut::wantsLoad(Tex0 tex0) {
  const u32 cbp = tex0.cbp();
  switch (static_cast<ClutLoadControl>(tex0.cld())) {
    case ClutLoadControl::kLoad:
      return true;
    case ClutLoadControl::kLoadSetCbp0:
      cbp0_ = cbp;
      return true;
    case ClutLoadControl::kLoadSetCbp1:
      cbp1_ = cbp;
      return true;
    case ClutLoadControl::kLoadIfNewCbp0: {
      const bool changed = cbp != cbp0_;
      cbp0_ = cbp;
      return changed;
    }
    case ClutLoadControl::kLoadIfNewCbp1: {
      const bool changed = cbp != cbp1_;
      cbp1_ = cbp;
      return changed;
    }
    default:  // 0 keeps the CLUT; 6 and 7 are undefined and load nothing
      return false;
  }
}

bool GsClut::load(Tex0 tex0, TexClut texclut, Texa texa) {
  // The CBP comparisons are kept up to date whatever the texture's mode.
  if (!wantsLoad(tex0) || paletteSize(tex0.psm()) == 0) return false;
  const ClutLoad load = ClutLoad::decode(tex0, texclut, texa);
  if (GsRenderer* renderer = gs_.renderer()) {
    const BlockRange reads = clutReadRange(load);
    // The renderer's palette slots come round again after kPaletteSlotRing
    // new palettes: the open batch is drawn before a load could take the
    // slot its first records still read.
    if (batchConflicts(gs_.openHazards(), {&reads, 1}, {}) || gs_.gpuClutLoads == GsRenderer::kPaletteSlotRing - 1)
      gs_.flushDraws();
    ++gs_.gpuClutLoads;
    gs_.clutSerial = renderer->loadClut(gs_.clutSerial, load.cbp, load.psm, load.csm2, load.csa, load.full,
                                        texclut.bits, texa.bits);
    return true;
  }
  loadOnCpu(load);
  return true;
}

// The step fills a new table from the one before: primitives kicked earlier
// keep theirs, and one load step must follow the other. A load runs at once
// only when no earlier one is still pending or in flight and nothing drawn
// or moved before it touches its palette.
void GsClut::loadOnCpu(const ClutLoad& load) {
  auto table = std::make_shared<ClutTable>();
  GsStep step = [&memory = gs_.memory, load, previous = current_, table] {
    fillClut(memory, load, *previous, *table);
  };
  current_ = std::move(table);
  const BlockRange reads = clutReadRange(load);
  const bool lastLoadRetired = gs_.workers().retired() >= gs_.clutBarrier;
  if (!gs_.clutStepQueued && lastLoadRetired && !gs_.mustDefer({&reads, 1}, {})) {
    step();
    return;
  }
  gs_.queueClutStep(std::move(step), reads);
}
