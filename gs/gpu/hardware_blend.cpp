#include "gs/gpu/hardware_blend.h"

#include <array>

#include "gs/gs_draw_registers.h"

namespace {

constexpr u32 kReserved = 3;  // A, B or D: reads as 0

// A, B and D index the table by Cs, Cd, 0; the reserved value is 0.
constexpr u32 selector(u32 v) { return v == kReserved ? Alpha::kZero : v; }

struct WeightedRow {
  bool exists;
  GpuBlendFactor source;
  GpuBlendFactor destination;
  GpuBlendOp op;
};

using F = GpuBlendFactor;
using O = GpuBlendOp;
constexpr WeightedRow kNone{false, F::kZero, F::kZero, O::kAdd};
constexpr F kF = F::kSource1Alpha;
constexpr F kOneMinusF = F::kInverseSource1Alpha;

// (A - B) x f + D as source x factor (op) destination x factor, by [A][B][D]
// with Cs, Cd, 0 in that order. A row is missing where Cs would need two
// different weights (Cs - Cd + Cs, Cs - 0 + Cs, Cd - Cs + Cd, Cd - 0 + Cd).
constexpr std::array<std::array<std::array<WeightedRow, 3>, 3>, 3> kWeightedRows{{
    {{// A = Cs
      {{{true, F::kOne, F::kZero, O::kAdd}, {true, F::kZero, F::kOne, O::kAdd}, {true, F::kZero, F::kZero, O::kAdd}}},
      {{kNone, {true, kF, kOneMinusF, O::kAdd}, {true, kF, kF, O::kSubtract}}},
      {{kNone, {true, kF, F::kOne, O::kAdd}, {true, kF, F::kZero, O::kAdd}}}}},
    {{// A = Cd
      {{{true, kOneMinusF, kF, O::kAdd}, kNone, {true, kF, kF, O::kReverseSubtract}}},
      {{{true, F::kOne, F::kZero, O::kAdd}, {true, F::kZero, F::kOne, O::kAdd}, {true, F::kZero, F::kZero, O::kAdd}}},
      {{{true, F::kOne, kF, O::kAdd}, kNone, {true, F::kZero, kF, O::kAdd}}}}},
    {{// A = 0
      {{{true, kOneMinusF, F::kZero, O::kAdd}, {true, kF, F::kOne, O::kReverseSubtract},
        {true, kF, F::kZero, O::kReverseSubtract}}},
      {{{true, F::kOne, kF, O::kSubtract}, {true, F::kZero, kOneMinusF, O::kAdd}, {true, F::kZero, kF, O::kSubtract}}},
      {{{true, F::kOne, F::kZero, O::kAdd}, {true, F::kZero, F::kOne, O::kAdd}, {true, F::kZero, F::kZero, O::kAdd}}}}},
}};

constexpr bool csOrZero(u32 v) { return v == Alpha::kCs || v == Alpha::kZero; }

}  // namespace

bool exactBlend(const GsDrawState& p) {
  return p.blend && frame32(p) && !p.pabe && csOrZero(p.blendA) && csOrZero(p.blendB) && p.blendC != Alpha::kAd &&
         p.blendD != kReserved && (p.blendD != Alpha::kCd || p.colclamp);
}

bool weightedForm(const GsDrawState& p) {
  return p.blend && !p.pabe && csOrZero(p.blendA) && p.blendB == Alpha::kCd && p.blendD == Alpha::kCd &&
         (p.blendC == Alpha::kAd || p.colclamp);
}

bool countingBlend(const GsDrawState& p) {
  constexpr s32 kOne = 128;  // FIX of 1.0
  return p.blend && p.blendA == Alpha::kCs && p.blendB == Alpha::kZero && p.blendC == Alpha::kFix && p.fix == kOne &&
         p.blendD == Alpha::kCd && !p.colclamp && !p.pabe;
}

bool countingDraw(const GsDrawState& p) { return p.fb16 && (p.blend ? countingBlend(p) : !p.tme); }

bool weightedRow(u32 a, u32 b, u32 d, GpuBlendDesc* desc) {
  const WeightedRow& row = kWeightedRows[selector(a)][selector(b)][selector(d)];
  if (!row.exists) return false;
  if (desc) {
    desc->sourceColour = row.source;
    desc->destinationColour = row.destination;
    desc->colourOp = row.op;
    desc->sourceAlpha = F::kOne;
    desc->destinationAlpha = F::kZero;
    desc->alphaOp = O::kAdd;
  }
  return true;
}

bool weightedBlend(const GsDrawState& p, GpuBlendDesc* desc) {
  if (p.pabe) return false;
  if (p.blendC != Alpha::kAd && !p.colclamp) return false;  // the blender clamps, it never wraps
  if (!desc && p.blendC == Alpha::kAd) return true;
  if (!weightedForm(p) && selector(p.blendA) != selector(p.blendB)) return false;  // rounded, not truncated
  return weightedRow(p.blendA, p.blendB, p.blendD, desc);
}

GpuBlendDesc hardwareBlend(const GsDrawState& p, u32 writeMask, bool destCopy) {
  GpuBlendDesc desc{.writeMask = writeMask};
  if (destCopy || !p.blend) return desc;  // the program does everything, or there is nothing to blend
  if (countingDraw(p)) {
    desc.enable = true;
    desc.destinationColour = F::kOne;  // the counts add
    return desc;
  }
  if (exactBlend(p)) {
    if (p.blendD != Alpha::kCd) return desc;  // the program's result stands
    desc.enable = true;
    desc.destinationColour = F::kOne;
    // The program outputs |v|: Cd - Cs x C is the one form that subtracts.
    if (p.blendA == Alpha::kZero && p.blendB == Alpha::kCs) desc.colourOp = O::kReverseSubtract;
    return desc;
  }
  desc.enable = weightedBlend(p, &desc);
  // The weighted form's program output is already weighed by f.
  if (weightedForm(p)) desc.sourceColour = F::kOne;
  return desc;
}

bool needsFloorPass(const GsDrawState& p, bool colourWrites) {
  if (!p.blend || p.fb16 || !colourWrites) return false;
  const u32 a = selector(p.blendA), b = selector(p.blendB), d = selector(p.blendD);
  return (a == Alpha::kZero && b == Alpha::kCs) || (b == Alpha::kCd && d != Alpha::kCd && a != Alpha::kCd);
}
