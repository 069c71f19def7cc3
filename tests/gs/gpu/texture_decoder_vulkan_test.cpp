// The texture decoder as glslang compiles it, run by Mesa's CPU Vulkan driver
// over random GS memory and palettes, against its host twin: the bytes each
// texel of the decoded texture gets, for every texture format with and
// without AEM, textures of several shapes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_memory_kit.h"
#include "support/shader_compiler.h"
#include "support/texel_formats.h"
#include "support/vulkan_compute.h"

namespace {

using namespace testing_support;

// Bindings as compileToSpirv gives them: t from 0, u from 16, b from 32.
constexpr u32 kSwizzleBinding = 1, kPaletteBinding = 2, kMemoryBinding = 3, kSurfaceBinding = 4, kDecodedBinding = 16,
              kTexSourceBinding = 33, kPrimStateBinding = 34;
// Each dispatch group covers 8 by 8 texels, and every shape's sides are multiples of 8, so tw / 8
// by th / 8 groups reach every texel: 64 by 32 runs as 8 by 4 groups.
constexpr u32 kGroupSide = 8;
constexpr u32 kTexelWords = 4;  // the driver's images hold four floats a texel

template <typename T>
std::vector<u32> wordsOf(const T& value) {
  // Rounds up to whole words, and the vector starts zeroed, so any tail bytes past the value stay
  // zero: a 10-byte value gives three words.
  std::vector<u32> words((sizeof value + 3) / 4);
  std::memcpy(words.data(), &value, sizeof value);
  return words;
}

TEST(TextureDecoderOnTheCpuVulkanDriver, EqualsTheHostTwin) {
  VulkanCompute& vulkan = processVulkan();
  ASSERT_EQ(vulkan.error(), "");
  const GpuProgramSource& source = gsGpuProgram(GsGpuProgram::kTextureDecoder).source;
  const SpirvProgram spirv = compileToSpirv(assembleGpuProgram(source, 1), source.stage);
  ASSERT_TRUE(spirv.ok) << spirv.log;

  Rng rng(69);
  // Palette slot kSlot must exist, since every primitive here names it through clutSerial, so the
  // buffer holds kSlot + 1 blocks of 256 colours.
  std::vector<u32> memory(kGsMemoryWords), cluts((kSlot + 1) * 256);
  for (u32& w : memory) w = rng();
  for (u32& c : cluts) c = rng();
  std::vector<u32> swizzle(sizeof kSwizzle.entries / 4);
  std::memcpy(swizzle.data(), kSwizzle.entries, sizeof kSwizzle.entries);
  // The twin reads copies taken before the run, so it sees the same inputs as the program whatever
  // the run leaves in these buffers.
  const std::vector<u32> hostMemory = memory, hostCluts = cluts;

  struct Shape {
    s32 tw, th;
  };
  constexpr Shape kShapes[] = {{64, 32}, {8, 128}, {16, 16}};
  // Read before its increment on the next line, so tw and th come from one shape; cases cycle
  // 64x32, 8x128, 16x16, then 64x32 again.
  int shape = 0;
  for (u32 psm : kTextureFormats)
    for (u32 aem : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "psm " << psm << " aem " << aem);
      GsPrimitive p;
      p.tme = p.linear = 1;
      p.tpsm = psm;
      p.tbp = rng() % 0x3000;
      p.tbw = 1 + rng() % 10;
      p.tw = kShapes[shape % std::size(kShapes)].tw;
      p.th = kShapes[shape++ % std::size(kShapes)].th;
      p.wms = rng() % 2;
      p.wmt = rng() % 2;
      p.csa = (rng() % 32) * 16;
      p.ta0 = rng() % 256;
      p.ta1 = rng() % 256;
      p.aem = static_cast<u8>(aem);
      p.clutSerial = kSlot;
      const PrimState state = primStateOf(p);
      const u32 tw = static_cast<u32>(p.tw), th = static_cast<u32>(p.th);
      std::vector<u32> stateWords = wordsOf(state), texSource(4, 0), surface(kTexelWords, 0);
      // A fixed fill so a texel the program never writes keeps a known pattern instead of zeros
      // that could match the twin.
      std::vector<u32> decoded(size_t{tw} * th * kTexelWords, 0xDEADBEEF);
      ASSERT_TRUE(vulkan.run(spirv.words,
                             {{kMemoryBinding, &memory},
                              {kSwizzleBinding, &swizzle},
                              {kPaletteBinding, &cluts},
                              {kTexSourceBinding, &texSource, true},
                              {kPrimStateBinding, &stateWords, true}},
                             {{kSurfaceBinding, 1, 1, &surface}, {kDecodedBinding, tw, th, &decoded, true}},
                             tw / kGroupSide, th / kGroupSide))
          << vulkan.error();

      shader::bindGsMemory(const_cast<u32*>(hostMemory.data()), 1);
      shader::bindCluts(hostCluts.data(), hostCluts.size());
      // Every mismatching channel is counted, but only the first ten are reported, so one bad case
      // cannot flood the log.
      int shown = 0;
      for (u32 y = 0; y < th; ++y)
        for (u32 x = 0; x < tw; ++x) {
          const shader::float4 host = shader::decodedChannels(shader::decodedTexel(state, x, y));
          for (u32 k = 0; k < 4; ++k) {
            // Both sides go through unorm8, so the check is on the byte each texel gets, and float
            // differences that round to the same byte pass.
            const u8 card = floatToUnorm8(std::bit_cast<float>(decoded[(size_t{y} * tw + x) * kTexelWords + k]));
            if (card != floatToUnorm8(host[k]) && shown++ < 10)
              ADD_FAILURE() << "texel " << x << ", " << y << " channel " << k << ": card " << int(card) << ", host "
                            << int(floatToUnorm8(host[k]));
          }
        }
      EXPECT_EQ(shown, 0);
      // Unbound after each case so no host pointer stays bound once the vectors go out of scope.
      shader::bindCluts(nullptr, 0);
      shader::bindGsMemory(nullptr, 0);
    }
}

}  // namespace
