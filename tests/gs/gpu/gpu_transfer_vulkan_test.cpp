// The renderer's upload, local-copy and palette programs as glslang compiles
// them, run by Mesa's CPU Vulkan driver, against their host twins on the
// same GS memory; the picture-from-memory function the same way through a
// main that stores words instead of texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_gpu_uploads.h"
#include "gs/gs_display.h"
#include "support/gpu_cases.h"
#include "support/gpu_test_programs.h"
#include "support/gpu_twin_runs.h"
#include "support/shader_compiler.h"
#include "support/texel_formats.h"
#include "support/vulkan_compute.h"

namespace {

using namespace testing_support;

// Vulkan bindings of the programs (t from 0, u from 16), and of their
// constant block, which the tests hand over as a structured buffer in t8:
// Mesa's CPU driver leaks memory on every dispatch of more than one group
// that reads a uniform buffer.
constexpr u32 kT0 = 0, kT1 = 1, kU0 = 16, kU1 = 17, kU2 = 18, kB0 = 8;

// The program's text with its constant block `name` of type `type` read
// from t8 instead.
std::string constantsFromBuffer(std::string text, std::string_view type, std::string_view name) {
  // The block text must match the assembled program exactly, including spacing and newlines; if it
  // is not found, the expectation fails and the text comes back unchanged, still reading its
  // constants from b0.
  const std::string block = "cbuffer C : register(b0) {\n  " + std::string(type) + " " + std::string(name) + ";\n};\n";
  const size_t at = text.find(block);
  EXPECT_NE(at, std::string::npos) << type;
  if (at == std::string::npos) return text;
  // The `#define` turns every use of `name` into element 0 of the t8 buffer, so the program's body
  // compiles unchanged.
  return text.replace(at, block.size(), "StructuredBuffer<" + std::string(type) + "> testConstants : register(t8);\n#define " +
                                            std::string(name) + " testConstants[0]\n");
}
// Picture dispatches use ceil(side / 8) groups each way; for example, a width of 200 gives 25
// groups.
constexpr u32 kPictureGroupSide = 8;
constexpr u32 kMaxNarrow = 70;  // rectangles this wide fit two pages of a buffer 4 x 64 wide

template <typename Block>
std::vector<u32> blockWords(const Block& block) {
  // Copies the block's bytes word by word, to be bound as the t8 structured buffer that
  // `constantsFromBuffer` sets up.
  std::vector<u32> words(sizeof block / 4);
  std::memcpy(words.data(), &block, sizeof block);
  return words;
}

// The swizzle table is bound at t1 by every test, for both the driver and its twins.
std::vector<u32> swizzleWords() {
  std::vector<u32> words(sizeof kSwizzle.entries / 4);
  std::memcpy(words.data(), kSwizzle.entries, words.size() * 4);
  return words;
}

class GpuTransferVulkan : public testing::Test {
protected:
  // One driver is created for the whole suite and shared by every test in it.
  static void SetUpTestSuite() { vulkan_ = new VulkanCompute; }
  static void TearDownTestSuite() {
    delete vulkan_;
    vulkan_ = nullptr;
  }
  void SetUp() override {
    // If the driver failed to come up, every test stops here rather than failing on each dispatch.
    ASSERT_EQ(vulkan_->error(), "");
    // Both memories start from the same fixed random words, so any difference after a run comes
    // from the program and its twin, not from the starting state.
    std::mt19937 rng(51);
    memory_.resize(kGsMemoryWords);
    for (u32& w : memory_) w = rng();
    twin_ = memory_;
    // From here on, the host twins work on `twin_`; `TearDown` unbinds it again.
    shader::bindGsMemory(twin_.data(), 1);
  }
  void TearDown() override { shader::bindGsMemory(nullptr, 0); }

  // With `ownMain`, only the first text of the program's source is assembled as a "Probe" compute
  // program, and the test's own main is appended in place of the program's. Either way the
  // constant block is moved to t8. A failed compile fails an expectation and returns no words,
  // which the tests assert against.
  static std::vector<u32> compile(GsGpuProgram id, std::string_view type, std::string_view name,
                                  std::string_view ownMain = {}) {
    std::string text = assembleGpuProgram(gsGpuProgram(id).source, 1);
    if (!ownMain.empty()) {
      text = assembleGpuProgram({"Probe", GpuStage::kCompute, GpuMemoryBinding::kReadOnly, true, "",
                                 {gsGpuProgram(id).source.texts[0]}},
                                1);
      text += ownMain;
    }
    const SpirvProgram spirv = compileToSpirv(constantsFromBuffer(text, type, name), GpuStage::kCompute);
    EXPECT_TRUE(spirv.ok) << spirv.log;
    return spirv.words;
  }

  // Compares all of GS memory. Both copies keep every earlier case's writes, so each check also
  // covers the cases before it.
  void expectMemoryEqual(const char* what) {
    EXPECT_EQ(std::memcmp(memory_.data(), twin_.data(), kGsMemoryBytes), 0) << what;
  }

  static VulkanCompute* vulkan_;
  std::vector<u32> memory_;  // the driver's
  std::vector<u32> twin_;
  std::vector<u32> swizzle_ = swizzleWords();
};

VulkanCompute* GpuTransferVulkan::vulkan_ = nullptr;

TEST_F(GpuTransferVulkan, UploadProgramEqualsItsTwin) {
  const std::vector<u32> spirv = compile(GsGpuProgram::kUpload, "UploadConstants", "upload");
  ASSERT_FALSE(spirv.empty());
  std::mt19937 rng(52);
  auto below = [&](u64 n) { return static_cast<u32>(rng() % n); };
  struct Case {
    u32 psm, rrw, rrh;
  };
  std::vector<Case> cases;
  // There are six formats, each with a random width of 1 to 70 and a random height of 1 to 30.
  for (u32 psm : {kPsmCt32, kPsmCt24, kPsmCt16s, kPsmT8, kPsmT4hh, kPsmZ16}) cases.push_back({psm, 1 + below(70), 1 + below(30)});
  cases.push_back({kPsmCt32, 300, 300});  // more than one row of groups
  for (const Case& c : cases) {
    // Wide enough that no two pixels of one upload share an address: the
    // invocations write in no set order.
    const u64 buf = u64{below(16384)} << 32 | u64{c.rrw > kMaxNarrow ? 10 : 4 + below(6)} << 48 | u64{c.psm} << 56;
    const u64 pos = u64{below(2048)} << 32 | u64{below(2048)} << 48;
    const u64 reg = u64{c.rrw} | u64{c.rrh} << 32;
    const u32 bpp = static_cast<u32>(bitsPerPixel(c.psm));
    // Counts 64-bit words, rounded up. For example, 20 x 3 pixels at 16 bits is 960 bits, giving
    // (960 + 63) / 64 = 15 words.
    const u64 words = (u64{c.rrw} * c.rrh * bpp + 63) / 64;
    // The data lies behind earlier uploads in the buffer, ending in a zero word.
    constexpr u32 kFirst = 6;
    // Each 64-bit word takes two u32 entries, so 15 words give 6 + 30 + 2 = 38 entries.
    std::vector<u32> data(kFirst + words * 2 + 2, 0);
    for (u64 i = kFirst; i < kFirst + words * 2; ++i) data[i] = rng();
    const u32 count = static_cast<u32>(uploadPixelCount(words, bpp, c.rrw, c.rrh));
    std::vector<u32> constants = blockWords(uploadBlock(buf, pos, reg, count, kFirst));
    // The pixel count sizes the dispatch; the twin gets the same block and data.
    const GsGpuTransferGroups groups = GsGpuTransferGroups::of(count);
    ASSERT_TRUE(vulkan_->run(spirv,
                             {{kU0, &memory_}, {kT0, &data}, {kT1, &swizzle_}, {kB0, &constants}},
                             {}, groups.x, groups.y))
        << vulkan_->error();
    runUploadTwin(uploadBlock(buf, pos, reg, count, kFirst), data);
    expectMemoryEqual("upload");
  }
}

TEST_F(GpuTransferVulkan, LocalCopyProgramEqualsItsTwin) {
  const std::vector<u32> spirv = compile(GsGpuProgram::kLocalCopy, "CopyConstants", "copy");
  ASSERT_FALSE(spirv.empty());
  std::mt19937 rng(53);
  auto below = [&](u64 n) { return static_cast<u32>(rng() % n); };
  for (int round = 0; round < 4; ++round) {
    const u32 spsm = kAllPsms[below(std::size(kAllPsms))], dpsm = kAllPsms[below(std::size(kAllPsms))];
    const u32 sbp = below(16384), sbw = 4 + below(6);
    // In even rounds the destination has the source's base, width and format, one row lower, so
    // the copy writes rows it also reads.
    const bool overlap = round % 2 == 0;
    const u64 buf = u64{sbp} | u64{sbw} << 16 | u64{spsm} << 24 |
                    u64{overlap ? sbp : below(16384)} << 32 | u64{overlap ? sbw : 4 + below(6)} << 48 |
                    u64{overlap ? spsm : dpsm} << 56;
    const u32 ssax = below(2048), ssay = below(2048);
    const u64 pos = u64{ssax} | u64{ssay} << 16 | u64{overlap ? ssax : below(2048)} << 32 |
                    u64{overlap ? ssay + 1 : below(2048)} << 48;
    const u32 rrw = 1 + below(kMaxNarrow), rrh = 1 + below(40), count = rrw * rrh;
    const u64 reg = u64{rrw} | u64{rrh} << 32;
    // The same copy buffer is bound for both passes, run with scatter false and then true, so the
    // second pass sees what the first left there.
    std::vector<u32> copyBuffer(count);
    const GsGpuTransferGroups groups = GsGpuTransferGroups::of(count);
    for (bool scatter : {false, true}) {
      std::vector<u32> constants = blockWords(copyBlock(buf, pos, reg, count, scatter, 0));
      ASSERT_TRUE(vulkan_->run(spirv,
                               {{kU0, &memory_}, {kT1, &swizzle_}, {kU1, &copyBuffer}, {kB0, &constants}},
                               {}, groups.x, groups.y))
          << vulkan_->error();
    }
    // The twin makes the whole copy in one call, against the driver's two dispatches.
    runLocalCopyTwin(buf, pos, reg, count);
    expectMemoryEqual("copy");
  }
}

TEST_F(GpuTransferVulkan, PaletteProgramEqualsItsTwin) {
  const std::vector<u32> spirv = compile(GsGpuProgram::kPalette, "PaletteConstants", "palette");
  ASSERT_FALSE(spirv.empty());
  std::mt19937 rng(54);
  auto below = [&](u64 n) { return static_cast<u32>(rng() % n); };
  // There are 4096 slots of 256 random entries each. The twin gets its own copy, and the whole
  // table is compared after each load, so a write outside the new slot also shows up.
  std::vector<u32> cluts(4096 * 256);
  for (u32& c : cluts) c = rng();
  std::vector<u32> twinCluts = cluts;
  // Each load names the slot before it as the previous one and fills the next. The six loads use
  // slots 2 to 7, and each takes the previous load's slot as its previous one.
  u32 slot = 1;
  for (u32 cpsm : {kPsmCt32, kPsmCt16, kPsmCt16s})
    for (bool csm2 : {false, true}) {
      {
        // For example, CT16 with csm2 gives true, CT32 without csm2 gives true, and CT32 with csm2
        // gives false.
        const bool t8 = csm2 == (cpsm == kPsmCt16);
        const u32 prev = slot, next = slot + 1;
        // Random values in the bit ranges starting at bits 0, 6 and 12, of widths 3, 6 and 10.
        const u64 texclut = u64{below(8)} | u64{below(64)} << 6 | u64{below(1024)} << 12;
        const u64 texa = u64{below(256)} | u64{below(2)} << 15 | u64{below(256)} << 32;
        const GsGpuPaletteBlock block = paletteBlock(prev, next, below(16384), cpsm, csm2, below(32), t8, texclut, texa);
        std::vector<u32> constants = blockWords(block);
        ASSERT_TRUE(vulkan_->run(spirv, {{kU0, &memory_}, {kT1, &swizzle_}, {kU1, &cluts}, {kB0, &constants}}, 1))
            << vulkan_->error();
        runPaletteTwin(block, twinCluts);
        EXPECT_EQ(cluts, twinCluts) << "cpsm " << cpsm << " csm2 " << csm2 << " t8 " << t8;
        slot = next;
      }
    }
}

TEST_F(GpuTransferVulkan, PictureFromMemoryEqualsItsTwin) {
  const std::vector<u32> spirv =
      compile(GsGpuProgram::kPictureFromMemory, "PictureConstants", "area", findShaderText(gpuTestShaderTexts(), "picture_probe_main"));
  ASSERT_FALSE(spirv.empty());
  const struct {
    u32 psm;
    bool field;
  } cases[] = {{kPsmCt32, false}, {kPsmCt24, false}, {kPsmCt16, false}, {kPsmCt16s, true}, {kPsmT8, false}};
  for (const auto& c : cases) {
    const DisplayArea area{37 * 32, 10, c.psm, 5, 9, 200, 120, c.field};
    const GsGpuPictureBlock block = pictureBlock(area, 1);
    std::vector<u32> constants = blockWords(block);
    // Every word starts as 0xDEADBEEF, so a pixel the program never stores keeps that value and
    // differs from the twin's.
    std::vector<u32> pixels(size_t{block.width} * block.height, 0xDEADBEEF);
    // The grid is ceil(width / 8) x ceil(height / 8) groups, so edge groups run past the picture.
    ASSERT_TRUE(vulkan_->run(spirv, {{kT0, &memory_}, {kT1, &swizzle_}, {kU2, &pixels}, {kB0, &constants}}, {},
                             (block.width + kPictureGroupSide - 1) / kPictureGroupSide,
                             (block.height + kPictureGroupSide - 1) / kPictureGroupSide))
        << vulkan_->error();
    EXPECT_EQ(pixels, runPictureTwin(block)) << "psm " << c.psm << " field " << c.field;
  }
}

TEST_F(GpuTransferVulkan, PictureFromSurfaceEqualsItsTwin) {
  // The surface function and the test's main are compiled directly rather than through `compile`,
  // since the surface function is not one of the renderer's `GsGpuProgram` ids.
  const std::string text = std::string(findShaderText(gsShaderTexts(), "picture_from_surface")) +
                           std::string(findShaderText(gpuTestShaderTexts(), "picture_surface_probe_main"));
  const SpirvProgram spirv =
      compileToSpirv(constantsFromBuffer(text, "SurfacePictureConstants", "source"), GpuStage::kCompute);
  ASSERT_TRUE(spirv.ok) << spirv.log;
  // A surface at scale 2 whose channels are snorm16 steps, some below 0, and
  // values half a step either side of a byte's rounding point.
  constexpr u32 kSide = 128;
  std::mt19937 rng(53);
  // Each texel has four float channels, stored as their bit patterns.
  std::vector<u32> texels(kSide * kSide * 4);
  for (u32& t : texels) {
    const u32 kind = rng() % 4;
    const float byte = static_cast<float>(rng() % 256);
    // `rng() % 33368 - 600` spans -600 to 32767, so some snorm16 values fall below zero.
    const float v = kind == 0   ? snorm16ToFloat(static_cast<s16>(static_cast<int>(rng() % 33368) - 600))
                    : kind == 1 ? (byte + 0.5f) / 255.0f + 1e-6f
                    : kind == 2 ? (byte + 0.5f) / 255.0f - 1e-6f
                                : byte / 255.0f;
    t = std::bit_cast<u32>(v);
  }
  const struct {
    u32 psm;
    bool field;
    u32 m;
  } cases[] = {{kPsmCt32, false, 1}, {kPsmCt16, false, 2}, {kPsmCt16s, true, 1}, {kPsmCt24, true, 2}};
  for (const auto& c : cases) {
    const DisplayArea area{0, 1, c.psm, 3, 5, 48, 40, c.field};
    const GsGpuSurfacePictureBlock block = surfacePictureBlock(area, c.m, 2);
    std::vector<u32> constants = blockWords(block);
    std::vector<u32> pixels(size_t{block.width} * block.height, 0xDEADBEEF);
    std::vector<u32> surface = texels;
    // The random texels are bound as a 128 x 128 texture at t0; the program reads no GS memory or
    // swizzle table.
    ASSERT_TRUE(vulkan_->run(spirv.words, {{kU2, &pixels}, {kB0, &constants}}, {{kT0, kSide, kSide, &surface}},
                             (block.width + kPictureGroupSide - 1) / kPictureGroupSide,
                             (block.height + kPictureGroupSide - 1) / kPictureGroupSide))
        << vulkan_->error();
    // Reinterprets the block as the host's constants. For each pixel, the twin takes the texel
    // position `surfacePictureSample` gives and converts its four channels with
    // `surfacePicturePixel`, in the same row order as the picture.
    const auto k = std::bit_cast<shader::SurfacePictureConstants>(block);
    std::vector<u32> twin;
    for (u32 y = 0; y < k.height; ++y)
      for (u32 x = 0; x < k.width; ++x) {
        const shader::uint2 at = shader::surfacePictureSample(k, x, y);
        const u32* t = &texels[(size_t{at.y} * kSide + at.x) * 4];
        twin.push_back(shader::surfacePicturePixel(k, {std::bit_cast<float>(t[0]), std::bit_cast<float>(t[1]),
                                                       std::bit_cast<float>(t[2]), std::bit_cast<float>(t[3])}));
      }
    EXPECT_EQ(pixels, twin) << "psm " << c.psm << " field " << c.field << " m " << c.m;
  }
}

}  // namespace
