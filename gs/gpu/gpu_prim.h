#pragma once
// The primitive record as the renderer fills it: the declaration the
// programs read (shaders/prim.hlsl), compiled as C++ with every offset fixed,
// and its drawing state built from a kicked primitive's.
#include <cstddef>

#include "common/types.h"
#include "gs/gs_primitive.h"

namespace shader {
using uint = u32;
#include "gs/gpu/shaders/prim.hlsl"
}  // namespace shader

using shader::Prim;
using shader::PrimState;

// Offsets of the record as the programs' buffer holds it.
static_assert(sizeof(PrimState) == 164 && sizeof(Prim) == 296);
static_assert(offsetof(PrimState, flags) == 0 && offsetof(PrimState, fbp) == 4 && offsetof(PrimState, fbw) == 8 &&
              offsetof(PrimState, fpsm) == 12 && offsetof(PrimState, fbmsk) == 16 && offsetof(PrimState, zbp) == 20 &&
              offsetof(PrimState, zpsm) == 24 && offsetof(PrimState, zmax) == 28 && offsetof(PrimState, ztst) == 32 &&
              offsetof(PrimState, atst) == 36 && offsetof(PrimState, afail) == 40 && offsetof(PrimState, aref) == 44 &&
              offsetof(PrimState, blendSel) == 48 && offsetof(PrimState, fix) == 52 && offsetof(PrimState, tbp) == 56 &&
              offsetof(PrimState, tbw) == 60 && offsetof(PrimState, tpsm) == 64 && offsetof(PrimState, tfx) == 68 &&
              offsetof(PrimState, wms) == 72 && offsetof(PrimState, wmt) == 76 && offsetof(PrimState, minu) == 80 &&
              offsetof(PrimState, maxu) == 84 && offsetof(PrimState, minv) == 88 && offsetof(PrimState, maxv) == 92 &&
              offsetof(PrimState, ta0) == 96 && offsetof(PrimState, ta1) == 100 && offsetof(PrimState, csa) == 104 &&
              offsetof(PrimState, tw) == 108 && offsetof(PrimState, th) == 112 && offsetof(PrimState, fogR) == 116 &&
              offsetof(PrimState, fogG) == 120 && offsetof(PrimState, fogB) == 124 && offsetof(PrimState, sx0) == 128 &&
              offsetof(PrimState, sx1) == 132 && offsetof(PrimState, sy0) == 136 && offsetof(PrimState, sy1) == 140 &&
              offsetof(PrimState, clutSlot) == 144 && offsetof(PrimState, flat) == 148 &&
              offsetof(PrimState, zConst) == 152 && offsetof(PrimState, fx0) == 156 && offsetof(PrimState, fy0) == 160);
static_assert(offsetof(Prim, s) == 0 && offsetof(Prim, pl) == 164 && sizeof(Prim::pl) == shader::PLANES * 3 * 4);

// The drawing state of a primitive: the feature bits its fields give, the
// blend selectors packed, the palette slot from clutSerial and every other
// field copied. The flat colour, zConst, the origin and the bits the
// expansion decides (F_IIP, F_ZCONST, F_CACHED) start at 0.
PrimState primStateOf(const GsDrawState& state);
