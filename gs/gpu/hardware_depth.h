#pragma once
// The depth test of a hardware draw: the GS's ZTST values 0 to 3 are the
// compare functions in the same order; the stencil stays off.
#include "gs/gs_primitive.h"
#include "platform/gpu_device.h"

constexpr GpuDepthDesc hardwareDepth(const GsDrawState& p, bool write) {
  constexpr GpuCompare kByZtst[] = {GpuCompare::kNever, GpuCompare::kAlways, GpuCompare::kGreaterEqual,
                                    GpuCompare::kGreater};
  return {.test = p.ztest != 0, .write = write, .compare = kByZtst[p.ztst & 3]};
}
