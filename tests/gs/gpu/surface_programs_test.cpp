// The write-back and surface-load programs compiled by glslang and run by
// Mesa's CPU Vulkan driver over a surface image and GS memory, against their
// host twins on the same inputs: GS memory after a write-back, and surface
// samples after a load, for each kind of surface and a set of marked pages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gpu/shader_twin.h"
#include "support/shader_compiler.h"
#include "support/texel_formats.h"
#include "support/vulkan_compute.h"

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/surface_samples.hlsl"
#include "gs/gpu/twin_text_end.h"

// Mesa's CPU Vulkan driver does not free a small allocation of its own once
// a program has used images; the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }

namespace {

using namespace testing_support;

// Bindings as compileToSpirv gives them: t from 0, u from 16, b from 32.
constexpr u32 kT0 = 0, kT1 = 1, kU0 = 16, kB0 = 32;
constexpr u32 kGroupSide = 8;
constexpr u32 kWidth = 128;  // the surface, in samples (scale 1)
constexpr u32 kHeight = 64;

struct Case {
  const char* what;
  GsBuffer buffer;
  u32 kind;
  float zFactor;
};

const Case kCases[] = {
    {"colour, 32-bit", {0, 2, kPsmCt32}, shader::SURFACE_COLOUR, 0},
    {"colour, 24-bit, unaligned base", {5, 2, kPsmCt24}, shader::SURFACE_COLOUR, 0},
    {"colour, 16-bit", {64, 2, kPsmCt16s}, shader::SURFACE_COLOUR, 0},
    {"count, 16-bit", {128, 2, kPsmCt16}, shader::SURFACE_COUNT, 0},
    {"depth, 24-bit", {256, 2, kPsmZ24}, shader::SURFACE_DEPTH, 16777216.0f},
    {"depth, 16-bit", {384, 2, kPsmZ16}, shader::SURFACE_DEPTH, 65535.0f},
};

class SurfacePrograms : public testing::Test {
protected:
  // One driver for the process: Mesa's CPU driver keeps state of programs
  // that use images past the device's end, which the leak checker would
  // report if the device went before the process does.
  static void SetUpTestSuite() {
    if (vulkan_ == nullptr) vulkan_ = new VulkanCompute;
  }
  void SetUp() override { ASSERT_EQ(vulkan_->error(), ""); }

  static std::vector<u32> compile(GsGpuProgram id) {
    const GpuProgramSource& source = gsGpuProgram(id).source;
    const SpirvProgram spirv = compileToSpirv(assembleGpuProgram(source, 1), source.stage);
    EXPECT_TRUE(spirv.ok) << spirv.log;
    return spirv.words;
  }

  // The job over the rectangle (left, top) to (right, bottom) of samples,
  // with every other page of the buffer's marked.
  static shader::SurfaceJob job(const Case& c, u32 left, u32 top) {
    shader::SurfaceJob j{};
    j.bp = c.buffer.bp;
    j.bw = c.buffer.bw;
    j.psm = c.buffer.psm;
    j.kind = c.kind;
    j.width = kWidth;
    j.height = kHeight;
    j.zFactor = c.zFactor;
    j.origin = top << 16 | left;
    const PageSet all = pageMask(c.buffer, {0, 0, static_cast<s32>(kWidth) - 1, static_cast<s32>(kHeight) - 1});
    PageSet marked;
    u32 n = 0;
    all.forEach([&](u32 p) {
      if (n++ % 2 == 0) marked.set(p);
    });
    const auto words = marked.programWords();
    for (u32 i = 0; i < PageSet::kProgramWords; ++i) j.pages[i / 4][i % 4] = words[i];
    return j;
  }
  static std::vector<u32> jobWords(const shader::SurfaceJob& j) {
    std::vector<u32> words(sizeof j / 4);
    std::memcpy(words.data(), &j, sizeof j);
    return words;
  }
  static std::vector<u32> swizzleWords() {
    std::vector<u32> words(sizeof kSwizzle.entries / 4);
    std::memcpy(words.data(), kSwizzle.entries, words.size() * 4);
    return words;
  }
  static std::vector<u32> randomMemory(u32 seed) {
    std::vector<u32> memory(kGsMemoryWords);
    std::mt19937 random(seed);
    for (u32& w : memory) w = random();
    return memory;
  }
  // Samples the surface's format can hold: snorm16 steps in 0 .. 1 for
  // colour (and a few outside), small whole counts, depths of the format.
  static std::vector<u32> randomSurface(const Case& c, u32 seed) {
    std::mt19937 random(seed);
    std::vector<u32> texels(kWidth * kHeight * 4);
    for (u32& t : texels) {
      float v;
      if (c.kind == shader::SURFACE_COUNT) v = static_cast<float>(random() % 70);
      else if (c.kind == shader::SURFACE_DEPTH) v = static_cast<float>(random() % static_cast<u32>(c.zFactor)) / c.zFactor;
      else v = snorm16ToFloat(static_cast<s16>(static_cast<int>(random() % 33368) - 600));
      t = std::bit_cast<u32>(v);
    }
    return texels;
  }

  static VulkanCompute* vulkan_;
};

VulkanCompute* SurfacePrograms::vulkan_ = nullptr;

constexpr u32 kLeft = 8, kTop = 8;  // the rectangle, inside the surface
constexpr u32 kGroupsX = (kWidth - kLeft) / kGroupSide, kGroupsY = (kHeight - kTop) / kGroupSide;

TEST_F(SurfacePrograms, WriteBackGivesTheTwinsGsMemory) {
  const std::vector<u32> spirv = compile(GsGpuProgram::kWriteBack);
  ASSERT_FALSE(spirv.empty());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const shader::SurfaceJob j = job(c, kLeft, kTop);
    std::vector<u32> card = randomMemory(1), constants = jobWords(j), swizzle = swizzleWords();
    std::vector<u32> surface = randomSurface(c, 2);
    std::vector<u32> host = card;
    const std::vector<u32> texels = surface;
    ASSERT_TRUE(vulkan_->run(spirv, {{kU0, &card}, {kT1, &swizzle}, {kB0, &constants, true}},
                             {{kT0, kWidth, kHeight, &surface}}, kGroupsX, kGroupsY))
        << vulkan_->error();
    shader::bindGsMemory(host.data(), 1);
    u32 written = 0;
    for (u32 y = 0; y < kGroupsY * kGroupSide; ++y)
      for (u32 x = 0; x < kGroupsX * kGroupSide; ++x) {
        const shader::uint2 s = shader::jobSample(j, x, y);
        if (!shader::sampleOnMarkedPage(j, s)) continue;
        const u32* t = &texels[(s.y * kWidth + s.x) * 4];
        shader::writeBackSample(j, s, {std::bit_cast<float>(t[0]), std::bit_cast<float>(t[1]),
                                       std::bit_cast<float>(t[2]), std::bit_cast<float>(t[3])});
        ++written;
      }
    shader::bindGsMemory(nullptr, 0);
    EXPECT_GT(written, 1000u);
    u32 differing = 0;
    for (size_t w = 0; w < host.size(); ++w)
      if (card[w] != host[w] && ++differing < 4) ADD_FAILURE() << "word " << w << ": " << card[w] << ", twin " << host[w];
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(SurfacePrograms, SurfaceLoadGivesTheTwinsSamples) {
  for (const Case& c : kCases) {
    if (c.kind == shader::SURFACE_DEPTH) continue;  // depth loads by drawing
    SCOPED_TRACE(c.what);
    const std::vector<u32> spirv =
        compile(c.kind == shader::SURFACE_COUNT ? GsGpuProgram::kSurfaceLoadCount : GsGpuProgram::kSurfaceLoad);
    ASSERT_FALSE(spirv.empty());
    const shader::SurfaceJob j = job(c, kLeft, kTop);
    std::vector<u32> memory = randomMemory(3), constants = jobWords(j), swizzle = swizzleWords();
    std::vector<u32> card(kWidth * kHeight * 4, std::bit_cast<u32>(-2.0f));
    std::vector<u32> host = card;
    ASSERT_TRUE(vulkan_->run(spirv, {{kT0, &memory}, {kT1, &swizzle}, {kB0, &constants, true}},
                             {{kU0, kWidth, kHeight, &card, true}}, kGroupsX, kGroupsY))
        << vulkan_->error();
    shader::bindGsMemory(memory.data(), 1);
    for (u32 y = 0; y < kGroupsY * kGroupSide; ++y)
      for (u32 x = 0; x < kGroupsX * kGroupSide; ++x) {
        const shader::uint2 s = shader::jobSample(j, x, y);
        if (!shader::sampleOnMarkedPage(j, s)) continue;
        const shader::float4 v = shader::loadedSample(j, s);
        u32* t = &host[(s.y * kWidth + s.x) * 4];
        for (u32 k = 0; k < 4; ++k) t[k] = std::bit_cast<u32>(v[k]);
      }
    shader::bindGsMemory(nullptr, 0);
    // What a surface stores: the snorm16 of a colour, the count itself.
    const auto stored = [&](u32 bits) {
      const float f = std::bit_cast<float>(bits);
      return c.kind == shader::SURFACE_COUNT ? bits : static_cast<u32>(static_cast<u16>(floatToSnorm16(f)));
    };
    u32 differing = 0, loaded = 0;
    for (size_t i = 0; i < host.size(); ++i) {
      loaded += host[i] != std::bit_cast<u32>(-2.0f);
      if (stored(card[i]) != stored(host[i]) && ++differing < 4)
        ADD_FAILURE() << "texel " << i / 4 << "." << i % 4 << ": " << std::bit_cast<float>(card[i]) << ", twin "
                      << std::bit_cast<float>(host[i]);
    }
    EXPECT_GT(loaded, 4000u);
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
