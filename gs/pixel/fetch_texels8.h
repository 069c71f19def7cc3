#pragma once
// The 8-texel fetch of the 8-pixel kernel: fetchTexel (fetch_texel.h) of eight
// coordinate pairs at once, with vector arithmetic, lane by lane the same texels. It
// serves PSMCT32, PSMCT24, PSMT8, PSMT4, PSMT8H, PSMT4HL and PSMT4HH and
// declines every other format (the 16-bit ones among them) without writing
// anything; the kernel then fetches its lanes one by one.
#include "common/types.h"

class Gs;
struct GsPrimitive;

// u, v: eight whole-texel coordinates each, any values (no alignment needed);
// all eight lanes are fetched, there is no lane mask. texels: eight texel
// colours out. offsets: null, or eight byte offsets out of what each lane read
// in GS memory: the word's first byte for the 32-bit layouts, the byte for
// PSMT8, the byte holding the nibble for PSMT4. True when the format is
// served and the outputs are written; false, with both untouched, when not.
bool fetchTexels8(const Gs* gs, const GsPrimitive* prim, const s32* u, const s32* v, u32* texels, u32* offsets);
