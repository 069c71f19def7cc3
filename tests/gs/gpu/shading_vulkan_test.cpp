// The shading library compiled by glslang and run by Mesa's CPU Vulkan
// driver against its host twin: shadeWith, depthAt (doubles included), the
// filter, the blend steps, shade, the alpha test and the texel fetch over
// tables of random records and arguments, on the same GS memory, palettes
// and decoded texture (read by records with F_CACHED).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gs/gpu/gs_memory_kit.h"
#include "support/gpu_test_programs.h"
#include "support/shader_compiler.h"
#include "support/texel_formats.h"
#include "support/vulkan_compute.h"

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/shading_probe.hlsl"
#include "gs/gpu/twin_text_end.h"

namespace {

using namespace testing_support;

// The cases are padded to a multiple of this count, and the dispatch runs padded / kGroup groups.
constexpr u32 kGroup = 64;
// Word 0 selects the probe function and words 1 to 7 are its arguments. The host call receives
// them as two uint4 values.
constexpr u32 kArgumentWords = 8;
constexpr u32 kResultWords = 4;
// Vulkan bindings of the probe: t registers from 0, u registers from 16.
constexpr u32 kMemoryBinding = 16, kSwizzleBinding = 1, kClutBinding = 2, kPrimBinding = 3, kArgumentBinding = 4,
              kCachedBinding = 6, kResultBinding = 18;
// The decoded texture the records with F_CACHED read.
constexpr u32 kCachedWidth = 64, kCachedHeight = 32;

// Copied byte for byte with memcpy into the prim and argument buffers, so Prim's layout must match
// what the shader reads.
struct ProbeCase {
  Prim prim;
  u32 arguments[kArgumentWords];
};

// The assembled library comes first, then the probe functions, then the entry point that calls
// them.
std::string probeText() {
  const GpuProgramSource library{"ShadingProbe", GpuStage::kCompute, GpuMemoryBinding::kWritable, true,
                                 "#define CACHED_TEXTURES\n", {"prim", "shading"}};
  return assembleGpuProgram(library, 1) + std::string(findShaderText(gpuTestShaderTexts(), "shading_probe")) +
         std::string(findShaderText(gpuTestShaderTexts(), "shading_probe_main"));
}

// Every record uses CLUT slot kSlot. The palette buffer below holds kSlot + 1 slots of 256
// entries, so that slot lies inside it.
PrimState randomState(Rng& rng) {
  PrimState s = primStateOf(randomRegisters(rng).primitive());
  s.clutSlot = kSlot;
  return s;
}

// One record in three of the filter and shading cases reads the decoded
// texture, which it repeats or clamps.
void maybeCached(Rng& rng, PrimState& s) {
  if (rng() % 3 != 0) return;
  s.flags |= shader::F_CACHED;
  s.tw = kCachedWidth;
  s.th = kCachedHeight;
  // The wrap mode is either 0 or 1, so the decoded texture is only repeated or clamped.
  s.wms = rng() % 2;
  s.wmt = rng() % 2;
}

std::vector<ProbeCase> randomCases(Rng& rng) {
  std::vector<ProbeCase> cases;
  // Float arguments travel as their bit patterns in the u32 argument words.
  auto f = [](float v) { return std::bit_cast<u32>(v); };
  for (int i = 0; i < 3000; ++i) {
    ProbeCase c{};
    c.prim.s = randomState(rng);
    for (float& plane : c.prim.pl) plane = moderateFloat(rng, 6);
    // kind cycles from 0 to 6 and is stored in arguments[0] after the switch, so every seventh
    // case exercises the same function.
    const u32 kind = static_cast<u32>(i % 7);
    switch (kind) {
      case shader::SP_SHADE_WITH:
        c.prim.s.flags &= ~shader::F_LINEAR;
        if (rng() % 2) c.prim.s.flags |= shader::F_LINEAR;
        c.arguments[1] = rng();
        c.arguments[2] = f(moderateFloat(rng, 3));
        c.arguments[3] = f(moderateFloat(rng, 3));
        // One case in eight has a zero word here.
        c.arguments[4] = rng() % 8 == 0 ? 0 : f(moderateFloat(rng, 3));
        c.arguments[5] = f(static_cast<float>(rng() % 0x4000));
        c.arguments[6] = f(static_cast<float>(rng() % 0x4000) + 0.5f);
        c.arguments[7] = f(static_cast<float>(rng() % 300) - 20.0f);
        maybeCached(rng, c.prim.s);
        break;
      case shader::SP_DEPTH_AT:
        c.prim.s.flags &= ~shader::F_ZCONST;
        if (rng() % 8 == 0) c.prim.s.flags |= shader::F_ZCONST, c.prim.s.zConst = rng();
        // pl[0] is a random u32 or 1.25 times one, so it reaches and passes the 32-bit range.
        c.prim.pl[0] = static_cast<float>(rng()) * (rng() % 2 ? 1.0f : 1.25f);
        c.prim.pl[1] = moderateFloat(rng, 16);
        c.prim.pl[2] = moderateFloat(rng, 16);
        c.arguments[1] = f(static_cast<float>(rng() % 2048) / 4.0f);
        c.arguments[2] = f(static_cast<float>(rng() % 2048) / 4.0f);
        break;
      case shader::SP_FILTER:
      case shader::SP_FETCH:
        // Fetch takes integer coordinates from -2048 to 2047, stored as wrapped u32 values. Filter
        // takes floats in steps of 1/16 from -8 up to about 1242.
        c.arguments[1] = kind == shader::SP_FETCH ? rng() % 4096 - 2048 : f(static_cast<float>(rng() % 20000) / 16.0f - 8.0f);
        c.arguments[2] = kind == shader::SP_FETCH ? rng() % 4096 - 2048 : f(static_cast<float>(rng() % 20000) / 16.0f - 8.0f);
        if (kind == shader::SP_FILTER) maybeCached(rng, c.prim.s);
        break;
      case shader::SP_BLEND:
        c.prim.s.blendSel = rng() % 256;
        c.arguments[1] = rng();
        c.arguments[2] = rng();
        break;
      case shader::SP_SHADE:
        // F_IIP is flipped in half the cases.
        c.prim.s.flags ^= rng() % 2 ? shader::F_IIP : 0u;
        c.prim.s.flat = rng();
        for (u32 k = shader::PL_R; k <= shader::PL_A; ++k) c.prim.pl[3 * k] = static_cast<float>(rng() % 300);
        c.arguments[1] = f(static_cast<float>(rng() % 64));
        c.arguments[2] = f(static_cast<float>(rng() % 64));
        break;
      case shader::SP_ALPHA: c.arguments[1] = rng() % 256; break;
    }
    c.arguments[0] = kind;
    cases.push_back(c);
  }
  return cases;
}

TEST(ShadingOnTheCpuVulkanDriver, EqualsTheHostTwin) {
  VulkanCompute& vulkan = processVulkan();
  ASSERT_EQ(vulkan.error(), "");
  const SpirvProgram spirv = compileToSpirv(probeText(), GpuStage::kCompute);
  ASSERT_TRUE(spirv.ok) << spirv.log;

  Rng rng(81);
  std::vector<u32> memory(kGsMemoryWords);
  for (u32& w : memory) w = rng();
  std::vector<u32> cluts((kSlot + 1) * 256);
  for (u32& c : cluts) c = rng();
  std::vector<u8> decoded(kCachedWidth * kCachedHeight * 4);
  for (u8& b : decoded) b = static_cast<u8>(rng());
  std::vector<u32> cachedTexels;
  for (u8 b : decoded) cachedTexels.push_back(std::bit_cast<u32>(unorm8ToFloat(b)));
  std::vector<ProbeCase> cases = randomCases(rng);
  // Rounds up to a whole group: 3000 cases give 47 groups, or 3008 slots.
  const size_t padded = (cases.size() + kGroup - 1) / kGroup * kGroup;
  std::vector<u32> prims(padded * sizeof(Prim) / 4), arguments(padded * kArgumentWords);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::memcpy(prims.data() + i * sizeof(Prim) / 4, &cases[i].prim, sizeof(Prim));
    std::memcpy(arguments.data() + i * kArgumentWords, cases[i].arguments, sizeof cases[i].arguments);
  }
  // Results of these padding slots are never compared.
  for (size_t i = cases.size(); i < padded; ++i) arguments[i * kArgumentWords] = 0xFF;  // no function
  std::vector<u32> swizzle(sizeof kSwizzle.entries / 4);
  std::memcpy(swizzle.data(), kSwizzle.entries, sizeof kSwizzle.entries);
  // Words the shader leaves unwritten keep this fill, so they show up as mismatches unless the
  // host gives the same value.
  std::vector<u32> card(padded * kResultWords, 0xDEADBEEF);
  // The card works on copies, so the host twin below reads the original memory and palettes even
  // if the shader writes to its bindings.
  std::vector<u32> cardMemory = memory, cardCluts = cluts;
  ASSERT_TRUE(vulkan.run(spirv.words,
                         {{kMemoryBinding, &cardMemory}, {kSwizzleBinding, &swizzle}, {kClutBinding, &cardCluts},
                          {kPrimBinding, &prims}, {kArgumentBinding, &arguments}, {kResultBinding, &card}},
                         {{kCachedBinding, kCachedWidth, kCachedHeight, &cachedTexels}}, static_cast<u32>(padded / kGroup), 1))
      << vulkan.error();

  // The host reads the same memory and palettes, and the same decoded texture as bytes. The card
  // received that texture as floats from unorm8ToFloat.
  shader::bindGsMemory(memory.data(), 1);
  shader::bindCluts(cluts.data(), cluts.size());
  shader::bindCachedTexture(decoded.data(), kCachedWidth, kCachedHeight);
  int shown = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const u32* a = cases[i].arguments;
    const shader::uint4 r =
        shader::shadingProbe(cases[i].prim, shader::uint4(a[0], a[1], a[2], a[3]), shader::uint4(a[4], a[5], a[6], a[7]));
    const u32 host[] = {r.x, r.y, r.z, r.w};
    // shown counts every mismatch, because the && evaluates shown++ only for a differing word, but
    // only the first ten are reported.
    for (u32 k = 0; k < kResultWords; ++k)
      if (card[i * kResultWords + k] != host[k] && shown++ < 10)
        ADD_FAILURE() << "case " << i << " function " << a[0] << " word " << k << ": card " << std::hex
                      << card[i * kResultWords + k] << ", host " << host[k];
  }
  EXPECT_EQ(shown, 0);
  // Unbinding stops the host twin from holding pointers into these vectors after they are
  // destroyed.
  shader::bindCachedTexture(nullptr, 0, 0);
  shader::bindCluts(nullptr, 0);
  shader::bindGsMemory(nullptr, 0);
}

}  // namespace
