// The texture decoder's twin on the host device: the decoder's text compiled
// for the host over the bound GS memory, palettes and PrimState, storing each
// texel into the bound R8G8B8A8 texture as the graphics card converts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/shading_twin.h"
#include "support/texel_formats.h"

namespace {

using testing_support::HostGpuDevice;
using testing_support::HostWork;

constexpr size_t kCompute = static_cast<size_t>(GpuStage::kCompute);
constexpr u32 kGroupSide = 8;
constexpr u32 kPrimStateSlot = 2, kTexSourceSlot = 1;
constexpr u32 kPaletteSlot = 2, kMemorySlot = 3;

void decode(HostGpuDevice& d, const HostWork& work) {
  const HostGpuDevice::Bindings& b = d.bound();
  PrimState state{};
  const std::span<u8> block = d.bytes(b.constants[kCompute][kPrimStateSlot]);
  std::memcpy(&state, block.data(), std::min(sizeof state, block.size()));
  // The program reads GS memory, never a surface: TexSource 0.
  const std::span<u32> source = d.as<u32>(b.constants[kCompute][kTexSourceSlot]);
  EXPECT_TRUE(!source.empty() && source[0] == 0);
  const std::span<u32> memory = d.as<u32>(b.resources[kCompute][kMemorySlot]);
  shader::bindGsMemory(memory.data(), static_cast<u32>(memory.size() / kGsMemoryWords));
  const std::span<u32> cluts = d.as<u32>(b.resources[kCompute][kPaletteSlot]);
  shader::bindCluts(cluts.data(), cluts.size());
  const GpuTextureDesc& texture = d.object(d.object(b.unordered[0]).resource).texture;
  u8* texels = d.bytes(b.unordered[0]).data();
  const u32 width = std::min(work.groups[0] * kGroupSide, static_cast<u32>(std::max(state.tw, 0)));
  const u32 height = std::min(work.groups[1] * kGroupSide, static_cast<u32>(std::max(state.th, 0)));
  for (u32 y = 0; y < height && y < texture.height; ++y)
    for (u32 x = 0; x < width && x < texture.width; ++x) {
      const shader::float4 c = shader::decodedChannels(shader::decodedTexel(state, x, y));
      u8* at = texels + (u64{y} * texture.width + x) * 4;
      for (u32 k = 0; k < 4; ++k) at[k] = testing_support::floatToUnorm8(c[k]);
    }
  shader::bindCluts(nullptr, 0);
  shader::bindGsMemory(nullptr, 0);
}

}  // namespace

void addDecoderTwinAtScale1(HostGpuDevice& device) { device.addTwin(GsGpuProgram::kTextureDecoder, 1, decode); }
