// The shader library compiled by glslang and run by Mesa's CPU Vulkan driver
// against the same text compiled for the host: every function over tables of
// inputs, the subset rules' cases, and pixels written by many invocations at
// once. Where HLSL means something else than C++, the two differ here.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gs/gpu/shader_twin.h"
#include "gs/gs_memory.h"
#include "support/gpu_cases.h"
#include "support/gpu_test_programs.h"
#include "support/shader_compiler.h"
#include "support/vulkan_compute.h"

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/subset_rules.hlsl"
#include "gs/gpu/shaders/probe.hlsl"
#include "gs/gpu/twin_text_end.h"

namespace {

using namespace testing_support;

// Both programs run kGroup invocations per group, and caseWords pads the cases to a multiple of
// it, so the group count is a whole number.
constexpr u32 kGroup = 64;      // invocations per group of both programs
constexpr u32 kCaseWords = 8;   // words per case
// Each probe answers with a uint4, so every case has four result words on the card and on the
// host.
constexpr u32 kResultWords = 4;

struct Case {
  u32 words[kCaseWords];
};

// Copies the swizzle table's bytes into whole words for the swizzle binding; any bytes past the
// last whole word are dropped.
std::vector<u32> swizzleWords() {
  std::vector<u32> words(sizeof kSwizzle.entries / 4);
  std::memcpy(words.data(), kSwizzle.entries, words.size() * 4);
  return words;
}

// Cases as words, padded to whole groups with `pad`.
std::vector<u32> caseWords(const std::vector<Case>& cases, const Case& pad) {
  std::vector<u32> words;
  // Rounds the count up to whole groups. For example, 4000 cases become (4000 + 63) / 64 * 64 =
  // 4032, so 32 `pad` cases follow.
  for (size_t i = 0; i < (cases.size() + kGroup - 1) / kGroup * kGroup; ++i) {
    const Case& c = i < cases.size() ? cases[i] : pad;
    words.insert(words.end(), c.words, c.words + kCaseWords);
  }
  return words;
}

class CpuVulkan : public testing::Test {
protected:
  // One driver is shared by every test in the suite. SetUp fails each test whose driver recorded
  // an error, rather than letting the test run on it.
  static void SetUpTestSuite() { vulkan_ = new VulkanCompute; }
  static void TearDownTestSuite() {
    delete vulkan_;
    vulkan_ = nullptr;
  }

  void SetUp() override { ASSERT_EQ(vulkan_->error(), ""); }

  static std::vector<u32> compile(const GpuProgramSource& program) {
    // Assembled at scale 1 from the tests' texts. On failure the log is reported and the words are
    // returned anyway, so callers check for an empty result.
    const SpirvProgram spirv = compileToSpirv(assembleGpuProgram(program, 1, gpuTestShaderTexts()), program.stage);
    EXPECT_TRUE(spirv.ok) << spirv.log;
    return spirv.words;
  }

  // The probe over the cases on the driver and on the host, with the same
  // GS memory of `layers` layers: both results.
  static void probeBoth(const std::vector<Case>& cases, u32 layers, std::vector<u32>& card, std::vector<u32>& host) {
    // The product is formed in 64 bits. The fixed seed gives the card and the host the same
    // contents.
    std::vector<u32> memory(u64{layers} * kGsMemoryWords);
    std::mt19937 rng(21);
    for (u32& w : memory) w = rng();
    // Padding cases carry 0xFFFFFFFF in word 0 and zeros elsewhere. Their results are computed on
    // the card and then dropped.
    const Case pad{{0xFFFFFFFFu}};
    std::vector<u32> in = caseWords(cases, pad);
    std::vector<u32> swizzle = swizzleWords();
    const u32 count = static_cast<u32>(in.size() / kCaseWords);
    // Prefilled so that a result slot the program leaves unwritten will hardly equal the host's
    // value.
    card.assign(count * kResultWords, 0xDEADBEEF);
    // The card runs on a copy, so the host twin reads the memory as it was before the card's run,
    // whatever the run writes back.
    std::vector<u32> cardMemory = memory;
    const std::vector<u32> spirv = compile(kProbeProgram);
    ASSERT_FALSE(spirv.empty());
    ASSERT_TRUE(vulkan_->run(spirv,
                             {{kGsMemoryBinding, &cardMemory}, {kSwizzleBinding, &swizzle}, {kCasesBinding, &in},
                              {kResultsBinding, &card}},
                             count / kGroup))
        << vulkan_->error();
    // Drops the results of the padding cases, so the card's results line up with the host's, which
    // has no padding.
    card.resize(cases.size() * kResultWords);

    // The host probe reads whatever memory is bound. Unbinding afterwards matters because `memory`
    // is freed on return.
    shader::bindGsMemory(memory.data(), layers);
    host.clear();
    for (const Case& c : cases) {
      const shader::uint4 r = shader::probe(shader::uint4(c.words[0], c.words[1], c.words[2], c.words[3]),
                                            shader::uint4(c.words[4], c.words[5], c.words[6], c.words[7]));
      host.insert(host.end(), {r.x, r.y, r.z, r.w});
    }
    shader::bindGsMemory(nullptr, 0);
  }

  // Reports the first ten mismatches with the case's words in hex. `shown` counts every mismatch,
  // so the final check fails with the total.
  static void expectSame(const std::vector<Case>& cases, const std::vector<u32>& card, const std::vector<u32>& host) {
    ASSERT_EQ(card.size(), host.size());
    int shown = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      for (u32 k = 0; k < kResultWords; ++k) {
        const size_t at = i * kResultWords + k;
        if (card[at] != host[at] && shown++ < 10) {
          ADD_FAILURE() << std::hex << "case " << std::dec << i << std::hex << " (" << cases[i].words[0] << ": "
                        << cases[i].words[1] << " " << cases[i].words[2] << " " << cases[i].words[3] << " "
                        << cases[i].words[4] << " " << cases[i].words[5] << " " << cases[i].words[6] << ") result "
                        << k << ": card " << card[at] << ", host " << host[at];
        }
      }
    }
    EXPECT_EQ(shown, 0);
  }

  static VulkanCompute* vulkan_;
};

VulkanCompute* CpuVulkan::vulkan_ = nullptr;

TEST_F(CpuVulkan, ReadsAndFieldsOfEveryFormat) {
  std::vector<Case> cases;
  std::mt19937 rng(22);
  // Each pixel case becomes a read probe, with a random 0 or 1 in word 6, over two layers of
  // memory.
  for (const PixelCase& p : randomPixelCases(23, 4000))
    cases.push_back({{shader::PROBE_READ, p.psm, p.bp, p.bw, p.x, p.y, static_cast<u32>(rng() % 2)}});
  std::vector<u32> card, host;
  probeBoth(cases, 2, card, host);
  expectSame(cases, card, host);
}

TEST_F(CpuVulkan, PageTest) {
  std::vector<Case> cases;
  std::mt19937 rng(24);
  for (const PixelCase& p : randomPixelCases(25, 2000)) {
    const PsmLayout layout = psmLayout(p.psm);
    // The bit offset of the pixel is its address in units times the bits per unit. Divided by 8
    // and by the page size, it gives the page that holds the pixel, wrapped to the pages of
    // memory.
    const u64 bits = u64{pixelAddress(layout, static_cast<u16>(p.bp), static_cast<u16>(p.bw), p.x, p.y)} * layout.unitBits;
    const u32 own = static_cast<u32>(bits / 8 / kPageBytes % kGsMemoryPages);
    // Half the cases ask about the pixel's own page; the rest ask about a random page below 512.
    cases.push_back({{shader::PROBE_PAGE, p.psm, p.bp, p.bw, p.x, p.y, rng() % 2 ? own : static_cast<u32>(rng() % 512)}});
  }
  std::vector<u32> card, host;
  probeBoth(cases, 1, card, host);
  expectSame(cases, card, host);
}

TEST_F(CpuVulkan, From16AndTo16OfEveryColour) {
  std::vector<Case> cases;
  // Every 16-bit value, then random 32-bit words so that the upper half is exercised too.
  for (u32 c = 0; c < 0x10000; ++c) cases.push_back({{shader::PROBE_COLOUR, c}});
  std::mt19937 rng(26);
  for (int i = 0; i < 4000; ++i) cases.push_back({{shader::PROBE_COLOUR, static_cast<u32>(rng())}});
  std::vector<u32> card, host;
  probeBoth(cases, 1, card, host);
  expectSame(cases, card, host);
}

// A float of moderate size, never a denormal, NaN or infinity, nor a result
// of the rules' arithmetic that would be one.
u32 moderateFloat(std::mt19937& rng) {
  // The biased exponent is 87 to 166, that is 2^-40 to 2^39. The mask keeps a random sign and
  // mantissa, so no case is a denormal, an infinity or a NaN.
  const u32 exponent = 127 - 40 + static_cast<u32>(rng() % 80);
  return (rng() & 0x807FFFFFu) | exponent << 23;
}

TEST_F(CpuVulkan, SubsetRulesGiveTheSameBits) {
  constexpr u32 kInf = 0x7F800000u, kNaN = 0x7FC00000u;
  std::vector<Case> cases;
  // The rule's number is added to PROBE_RULES in word 0, and its operands go in words 4 and 5.
  auto add = [&](u32 rule, u32 a, u32 b) { cases.push_back({{shader::PROBE_RULES + rule, 0, 0, 0, a, b}}); };
  std::mt19937 rng(27);
  for (int i = 0; i < 2000; ++i) {
    add(1, moderateFloat(rng), 0);
    add(2, std::bit_cast<u32>(static_cast<float>(rng() % 6553600) / 100.0f), 0);  // 0 to 65,536
    // The first operand ranges over 0 to 65,536 and the second over 0 to 69,999, both whole
    // floats.
    add(3, std::bit_cast<u32>(static_cast<float>(rng() % 65537)), std::bit_cast<u32>(static_cast<float>(rng() % 70000)));
    add(4, static_cast<u32>(rng()), static_cast<u32>(rng()));
    add(5, static_cast<u32>(rng()), static_cast<u32>(rng()));
    add(6, moderateFloat(rng), 0);
    // Signed 32-bit integers times 1.5, so the values reach past the integer range on both sides.
    add(6, std::bit_cast<u32>(static_cast<float>(static_cast<s32>(rng())) * 1.5f), 0);
    add(7, static_cast<u32>(rng()), static_cast<u32>(rng()));
  }
  // The limits of each rule.
  for (u32 f : {0x4F000000u, 0xCF000000u, 0x4F7FFFFFu, 0x4F800000u, 0xCF000001u, 0x3F000000u, 0xBF000000u,
                0x80000000u, 0u, kInf, kInf | 0x80000000u, kNaN})
    add(6, f, 0);
  add(3, std::bit_cast<u32>(65521.0f), std::bit_cast<u32>(15744.0f));  // 4,294,000,000
  add(3, std::bit_cast<u32>(65535.0f), std::bit_cast<u32>(65535.0f));  // past the limit
  add(3, std::bit_cast<u32>(-1.0f), 0);
  add(3, kNaN, 0);
  add(5, 0x7FFFFFFFu, 1);
  add(5, 0x80000000u, 0xFFFFFFFFu);
  // Every value from 0 to 63: as rule 4's second operand, and as rule 7's first operand.
  for (u32 n = 0; n < 64; ++n) add(4, 0x80000001u, n), add(7, n, 0);
  std::vector<u32> card, host;
  probeBoth(cases, 1, card, host);
  expectSame(cases, card, host);

  // The clamp by compares keeps the probe value whole on both sides.
  const size_t exact = cases.size() - 4 - 2 - 128;
  // The 65521 case is followed by three more rule-3 cases, two rule-5 cases and the 128 from the
  // loop, so this index lands on it; the assert guards that count.
  ASSERT_EQ(cases[exact].words[4], std::bit_cast<u32>(65521.0f));
  EXPECT_EQ(host[exact * kResultWords], 4294000000u);
  // 65535 by 65535 gives 4294967040, the largest float below 2^32.
  EXPECT_EQ(host[(exact + 1) * kResultWords], 4294967040u);
  // The -1 and NaN cases both give 0.
  EXPECT_EQ(host[(exact + 2) * kResultWords], 0u);
  EXPECT_EQ(host[(exact + 3) * kResultWords], 0u);
}

// Invocations writing neighbouring parts of the same words at once: every
// part survives, as GsMemory writes them one after another.
TEST_F(CpuVulkan, NarrowWritesAtOnceAllSurvive) {
  // Regions overlap on purpose. At 4096 the Ct24, T4hl and T4hh formats share words, and at 5120
  // the Ct24 and T8h formats do, so invocations write different bits of the same words.
  struct Region {
    u32 psm, bp, bw, width, height;
  } regions[] = {
      {kPsmT4, 0, 2, 128, 128},    {kPsmT8, 1024, 2, 128, 64},  {kPsmCt16, 2048, 1, 64, 64},
      {kPsmZ16s, 3072, 1, 64, 64}, {kPsmCt24, 4096, 1, 64, 32}, {kPsmT4hl, 4096, 1, 64, 32},
      {kPsmT4hh, 4096, 1, 64, 32}, {kPsmCt24, 5120, 1, 64, 32}, {kPsmT8h, 5120, 1, 64, 32},
  };
  std::vector<Case> cases;
  for (const Region& r : regions)
    for (u32 y = 0; y < r.height; ++y)
      for (u32 x = 0; x < r.width; ++x) cases.push_back({{r.psm, r.bp, r.bw, x, y, x * 0x9E3779B1u ^ y * 0x85EBCA6Bu}});
  // Interleaved, so that the parts of one word go to different invocations
  // of one group.
  std::mt19937 rng(28);
  std::shuffle(cases.begin(), cases.end(), rng);

  // The same random contents go to the CPU memory, the card's copy and the host twin's copy.
  auto gs = std::make_unique<GsMemory>();
  std::generate_n(gs->words(), kGsMemoryWords, std::ref(rng));
  std::vector<u32> card(gs->words(), gs->words() + kGsMemoryWords);
  std::vector<u32> twin = card;
  // The reference applies the writes one after another, in the shuffled order.
  for (const Case& c : cases) gs->write(c.words[0], c.words[1], c.words[2], c.words[3], c.words[4], c.words[5]);

  // The pad cases must leave memory unchanged, because the CPU reference never applies them and
  // the comparison below would fail otherwise.
  std::vector<u32> in = caseWords(cases, Case{{0x3F}});
  std::vector<u32> swizzle = swizzleWords();
  const std::vector<u32> spirv = compile(kWriteProgram);
  ASSERT_FALSE(spirv.empty());
  // The write program has no results binding; its output is the memory itself.
  ASSERT_TRUE(vulkan_->run(spirv, {{kGsMemoryBinding, &card}, {kSwizzleBinding, &swizzle}, {kCasesBinding, &in}},
                           static_cast<u32>(in.size() / kCaseWords / kGroup)))
      << vulkan_->error();
  EXPECT_EQ(std::memcmp(card.data(), gs->words(), kGsMemoryBytes), 0);

  // The host twin applies the same writes to its own copy, which must also match the CPU memory.
  shader::bindGsMemory(twin.data(), 1);
  for (const Case& c : cases) shader::writePixel(c.words[0], c.words[1], c.words[2], c.words[3], c.words[4], c.words[5]);
  shader::bindGsMemory(nullptr, 0);
  EXPECT_EQ(std::memcmp(twin.data(), gs->words(), kGsMemoryBytes), 0);
}

}  // namespace
