#pragma once
// CLUT loads: a TEX0 (or TEX2) write whose CLD asks for it copies the palette of
// an 8- or 4-bit texture from GS memory into the CLUT, a table of 256 colours in
// the texel layout (R bits 0-7, G 8-15, B 16-23, A 24-31).
//
// Every load makes a new table, starting as a copy of the one before, so that
// primitives recorded earlier keep drawing with the table they were kicked with.
#include <array>
#include <memory>

#include "common/types.h"
#include "gs/gs_block_range.h"
#include "gs/gs_memory.h"
#include "gs/gs_registers.h"

using ClutTable = std::array<u32, 256>;

// CLD: when a TEX0 write loads the CLUT (the CBP comparisons skip reloading a
// palette that is already in the CLUT).
enum class ClutLoadControl : u32 {
  kKeep = 0,            // no load
  kLoad = 1,            // load
  kLoadSetCbp0 = 2,     // load, remember CBP in cbp0
  kLoadSetCbp1 = 3,     // load, remember CBP in cbp1
  kLoadIfNewCbp0 = 4,   // load when CBP differs from cbp0, then remember it
  kLoadIfNewCbp1 = 5,   // load when CBP differs from cbp1, then remember it
};

// What one CLUT load reads, decoded from TEX0, TEXCLUT and TEXA at the load.
struct ClutLoad {
  u32 psm = kPsmCt32;   // the palette's storage mode: PSMCT32, PSMCT16 or PSMCT16S
  u16 cbp = 0;          // base block
  u16 cbw = 0;          // CSM2 buffer width, 64 pixels
  u32 cou = 0;          // CSM2 x / 16
  u32 cov = 0;          // CSM2 y
  bool csm2 = false;    // CSM2: one row of colours; CSM1: a 16 x 16 or 8 x 2 rectangle
  bool full = false;    // 256 colours (8-bit textures), else 16 (4-bit)
  u32 csa = 0;          // a 16-colour palette goes to entries csa x 16 on
  Texa texa;            // alpha of 16-bit colours

  static ClutLoad decode(Tex0 tex0, TexClut texclut, Texa texa);
};

// Storage mode of the palette given by TEX0.CPSM: 0 PSMCT32, 0xA PSMCT16S, any
// other value PSMCT16.
u32 clutStorageMode(u32 cpsm);

// A 16-bit palette colour in the texel layout: 5-bit channels shifted up by 3;
// alpha TA1 with bit 15 set, else TA0, except that with AEM a colour of all
// zero bits is transparent.
u32 expandClutColour16(u32 colour, Texa texa);

// Blocks that the load reads.
BlockRange clutReadRange(const ClutLoad& load);

// The load step: out = previous with the load's entries read from GS memory.
void fillClut(const GsMemory& memory, const ClutLoad& load, const ClutTable& previous, ClutTable& out);

class Gs;

class GsClut {
public:
  static constexpr u32 kNoCbp = 0xFFFFFFFF;  // cbp0/cbp1 before any CLD 2 to 5

  explicit GsClut(Gs& gs);

  // A TEX0 write, or a TEX2 write with the TEX0 it merged into. True when it
  // loaded: a new table (or, with a graphics-card renderer, palette slot) is
  // in force and the draw state must be decoded anew. On the CPU the load is
  // a step, run at once when nothing pending can conflict with it.
  bool load(Tex0 tex0, TexClut texclut, Texa texa);

  // The table in force. It may still be filled by a load step waiting behind
  // earlier draws; whatever draws with it is ordered after that step.
  const std::shared_ptr<const ClutTable>& current() const { return current_; }
  u32 cbp0() const { return cbp0_; }
  u32 cbp1() const { return cbp1_; }

private:
  bool wantsLoad(Tex0 tex0);

  void loadOnCpu(const ClutLoad& load);

  Gs& gs_;
  std::shared_ptr<const ClutTable> current_;
  u32 cbp0_ = kNoCbp;
  u32 cbp1_ = kNoCbp;
};
