// The hardware path's blend and depth states, made at the first use of each
// description and kept until the renderer goes.
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/hardware_blend.h"
#include "gs/gpu/hardware_depth.h"

namespace {

// A blend description as a number: the whole of it, so that two draws share a
// state only when the blender does the same for both.
u32 blendKey(const GpuBlendDesc& d) {
  constexpr u32 kFieldBits = 3;
  u32 key = d.enable;
  for (u32 field : {static_cast<u32>(d.sourceColour), static_cast<u32>(d.destinationColour),
                    static_cast<u32>(d.colourOp), static_cast<u32>(d.sourceAlpha),
                    static_cast<u32>(d.destinationAlpha), static_cast<u32>(d.alphaOp)})
    key = key << kFieldBits | field;
  return key << 4 | d.writeMask;
}

u32 depthKey(const GpuDepthDesc& d) { return u32{d.write} << 3 | static_cast<u32>(d.compare) << 1 | u32{d.test}; }

}  // namespace

GpuId GsGpu::Impl::blendState(const GsDrawState& p, u32 writeMask, bool destCopy) {
  const GpuBlendDesc desc = hardwareBlend(p, writeMask, destCopy);
  GpuId& state = blendStates[blendKey(desc)];
  // A failed creation is tried again at the next use; the pass goes on without.
  if (state == kNoGpuObject) state = device->createBlendState(desc);
  return state;
}

GpuId GsGpu::Impl::depthState(const GsDrawState& p, bool depthWrite) {
  const GpuDepthDesc desc = hardwareDepth(p, depthWrite);
  GpuId& state = depthStates[depthKey(desc)];
  if (state == kNoGpuObject) state = device->createDepthStencilState(desc);
  return state;
}
