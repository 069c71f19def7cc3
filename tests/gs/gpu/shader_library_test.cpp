// The shader library compiled for the host against GsMemory, the swizzle
// tables and the CPU pipeline's conversions: addressing and pixel access in
// every format, narrow writes, the page test and the 16-bit colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "gs/gpu/shader_twin.h"
#include "gs/gs_memory.h"
#include "gs/gs_raster.h"
#include "gs/pixel/colour16.h"
#include "gs/pixel/texel_coords.h"
#include "support/gpu_cases.h"

namespace {

using testing_support::kAllPsms;
using testing_support::PixelCase;
using testing_support::randomPixelCases;
using testing_support::randomPixelCasesOf;

// Random words for GS memory, made once per seed (the generator is slow
// under the sanitizers; copies are not).
const std::vector<u32>& randomWords(u32 seed) {
  static std::vector<std::vector<u32>> made;
  if (made.size() <= seed) made.resize(seed + 1);
  std::vector<u32>& words = made[seed];
  if (words.empty()) {
    std::mt19937 rng(seed);
    words.resize(kGsMemoryWords);
    std::generate(words.begin(), words.end(), std::ref(rng));
  }
  return words;
}

// Whole GS memories compared (memcmp: quick in the sanitizer builds too).
bool sameMemory(const u32* a, const u32* b) { return std::memcmp(a, b, kGsMemoryBytes) == 0; }

// A GsMemory of random words, with the twin's MEM bound to the same words.
struct BoundMemory {
  std::unique_ptr<GsMemory> memory = std::make_unique<GsMemory>();

  explicit BoundMemory(u32 seed) {
    std::memcpy(memory->words(), randomWords(seed).data(), kGsMemoryBytes);
    shader::bindGsMemory(memory->words(), 1);
    shader::gLayer = 0;
  }
  ~BoundMemory() { shader::bindGsMemory(nullptr, 0); }
};

TEST(ShaderLibrary, ReadsEveryFormatAsGsMemory) {
  BoundMemory bound(1);
  for (const PixelCase& c : randomPixelCases(2, 4000)) {
    EXPECT_EQ(shader::readPixel(c.psm, c.bp, c.bw, c.x, c.y), bound.memory->read(c.psm, c.bp, c.bw, c.x, c.y))
        << std::hex << "psm " << c.psm << std::dec << " bp " << c.bp << " bw " << c.bw << " at " << c.x << ", " << c.y;
  }
}

TEST(ShaderLibrary, WritesEveryFormatAsGsMemory) {
  BoundMemory twin(3);
  BoundMemory cpu(3);
  for (u32 psm : kAllPsms) {
    std::memcpy(twin.memory->words(), randomWords(3).data(), kGsMemoryBytes);
    std::memcpy(cpu.memory->words(), randomWords(3).data(), kGsMemoryBytes);
    shader::bindGsMemory(twin.memory->words(), 1);
    for (const PixelCase& c : randomPixelCasesOf(psm, 500)) {
      const u32 value = c.x * 0x9E3779B1u ^ c.y;
      shader::writePixel(c.psm, c.bp, c.bw, c.x, c.y, value);
      cpu.memory->write(c.psm, c.bp, c.bw, c.x, c.y, value);
    }
    EXPECT_TRUE(sameMemory(twin.memory->words(), cpu.memory->words()))
        << std::hex << "psm " << psm;
  }
}

TEST(ShaderLibrary, UndefinedFormatsReadZeroAndWriteNothing) {
  BoundMemory bound(4);
  const std::vector<u32> before(bound.memory->words(), bound.memory->words() + kGsMemoryWords);
  for (u32 psm : {0x03u, 0x12u, 0x3Fu}) {
    EXPECT_EQ(shader::readPixel(psm, 10, 4, 5, 6), 0u);
    shader::writePixel(psm, 10, 4, 5, 6, 0xFFFFFFFFu);
  }
  EXPECT_TRUE(sameMemory(before.data(), bound.memory->words()));
}

// Known addresses, from the tables by hand.
TEST(ShaderLibrary, AddressesOfKnownPixels) {
  struct Row {
    u32 psm, bp, bw, x, y;
    u32 word, shift;
  } rows[] = {
      {kPsmCt32, 0, 1, 8, 0, 64, 0},                    // the next block
      {kPsmCt32, 0, 1, 0, 8, 128, 0},
      {kPsmZ32, 0, 1, 0, 0, 24 * 64, 0},                // depth: block 0 XOR 24
      {kPsmZ24, 0, 1, 8, 0, 25 * 64, 0},
      {kPsmCt32, 16383, 1, 8, 0, 0, 0},                 // block 16,384 wraps to 0
      {kPsmT8, 16383, 2, 16, 0, 0, 0},                  // the same for bytes
      {kPsmT4, 16383, 2, 0, 16, 0, 0},                  // and nibbles (block 1 of the page)
      {kPsmT8, 0, 0, 0, 64, 0, 0},                      // bw 0: no pages per row
      {kPsmT4, 0, 1, 0, 128, 0, 0},                     // bw 1 as bw 0
      {kPsmT4, 0, 2, 0, 128, 2048, 0},                  // bw 2: one page per row
      {kPsmT8, 0, 2, 1, 0, 4 / 4, 0},                   // first row: bytes 0, 4, ...
      {kPsmT8, 0, 2, 8, 0, 2 / 4, 16},                  // ... 2
      {kPsmCt16, 0, 1, 8, 0, 0, 16},                    // x and x + 8 share a word
  };
  for (const Row& r : rows) {
    const shader::PixelField f = shader::pixelField(r.psm, r.bp, r.bw, r.x, r.y);
    EXPECT_EQ(f.word, r.word) << std::hex << "psm " << r.psm << std::dec << " bp " << r.bp << " at " << r.x << ", " << r.y;
    EXPECT_EQ(f.shift, r.shift) << std::hex << "psm " << r.psm << std::dec << " at " << r.x << ", " << r.y;
  }
}

TEST(ShaderLibrary, LayerLLiesAtByteLTimesFourMiB) {
  constexpr u32 kLayers = 4;
  std::vector<u32> layers(kLayers * kGsMemoryWords + 4, 0);
  shader::bindGsMemory(layers.data(), kLayers);
  for (u32 layer = 0; layer < kLayers; ++layer) {
    shader::gLayer = layer;
    shader::writePixel(kPsmCt32, 100, 2, 9, 3, 0xA0 + layer);
  }
  const u32 word = shader::pixelField(kPsmCt32, 100, 2, 9, 3).word;
  for (u32 layer = 0; layer < kLayers; ++layer) {
    EXPECT_EQ(layers[layer * 4194304u / 4 + word], 0xA0 + layer);
    shader::gLayer = layer;
    EXPECT_EQ(shader::readPixel(kPsmCt32, 100, 2, 9, 3), 0xA0 + layer);
  }
  EXPECT_EQ(std::count(layers.begin(), layers.end(), 0u), static_cast<long>(layers.size() - kLayers));
  // Past the last layer a read gives 0 and a write is dropped, as on the card.
  shader::gLayer = kLayers + 1;
  EXPECT_EQ(shader::readPixel(kPsmCt32, 100, 2, 9, 3), 0u);
  shader::writePixel(kPsmCt32, 100, 2, 9, 3, 1);
  EXPECT_EQ(std::count(layers.begin(), layers.end(), 0u), static_cast<long>(layers.size() - kLayers));
  shader::gLayer = 0;
  shader::bindGsMemory(nullptr, 0);
}

// Nibble n is bits 8 x ((n / 2) mod 4) + 4 x (n mod 2) of word n / 8; a write
// changes those four bits and nothing else.
TEST(ShaderLibrary, Psmt4WriteChangesOnlyItsNibble) {
  BoundMemory bound(5);
  const std::vector<u32> before(bound.memory->words(), bound.memory->words() + kGsMemoryWords);
  std::vector<u32> expected = before;
  for (const PixelCase& c : randomPixelCasesOf(kPsmT4, 300)) {
    const u32 n = pixelAddress(psmLayout(kPsmT4), static_cast<u16>(c.bp), static_cast<u16>(c.bw), c.x, c.y);
    const u32 bit = 8 * ((n / 2) % 4) + 4 * (n % 2);
    const u32 value = (c.x ^ c.y) & 0xF;
    expected[n / 8] = (expected[n / 8] & ~(0xFu << bit)) | value << bit;
    shader::writePixel(kPsmT4, c.bp, c.bw, c.x, c.y, value | 0xFFFFFFF0u);
  }
  EXPECT_TRUE(sameMemory(expected.data(), bound.memory->words()));
}

// Writes into the parts of shared words, in every order, each keep the others:
// neighbouring nibbles, the two halfwords of a word, the colour under the H
// formats with PSMT4HL and PSMT4HH.
TEST(ShaderLibrary, NarrowWritesToOneWordSurviveInAnyOrder) {
  struct Write {
    u32 psm, x, y, value;
  };
  const std::vector<std::vector<Write>> groups = {
      {{kPsmT4, 0, 0, 0x3}, {kPsmT4, 8, 0, 0xC}, {kPsmT4, 16, 0, 0x5}, {kPsmT4, 24, 0, 0xA}},  // one word
      {{kPsmT8, 0, 0, 0x12}, {kPsmT8, 8, 0, 0x34}, {kPsmT8, 0, 2, 0x56}, {kPsmT8, 8, 2, 0x78}},
      {{kPsmCt16, 0, 0, 0x1234}, {kPsmCt16, 8, 0, 0xABCD}},
      {{kPsmCt16s, 0, 0, 0x8421}, {kPsmCt16s, 8, 0, 0x7BDE}},
      {{kPsmCt24, 3, 5, 0x123456}, {kPsmT4hl, 3, 5, 0x9}, {kPsmT4hh, 3, 5, 0x6}},
      {{kPsmZ24, 3, 5, 0xFEDCBA}, {kPsmT8h, 3, 5, 0x5A}},
  };
  for (const std::vector<Write>& group : groups) {
    std::vector<size_t> order(group.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    BoundMemory twin(6);
    BoundMemory cpu(6);
    do {
      std::memcpy(twin.memory->words(), randomWords(6).data(), kGsMemoryBytes);
      std::memcpy(cpu.memory->words(), randomWords(6).data(), kGsMemoryBytes);
      shader::bindGsMemory(twin.memory->words(), 1);
      for (size_t i : order) {
        const Write& w = group[i];
        shader::writePixel(w.psm, 64, 2, w.x, w.y, w.value);
        cpu.memory->write(w.psm, 64, 2, w.x, w.y, w.value);
      }
      for (const Write& w : group)
        EXPECT_EQ(shader::readPixel(w.psm, 64, 2, w.x, w.y), w.value) << std::hex << "psm " << w.psm;
      EXPECT_TRUE(sameMemory(twin.memory->words(), cpu.memory->words()));
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Host threads writing the nibbles of the same words at once, as invocations
// do: every nibble survives.
TEST(ShaderLibrary, NibblesWrittenAtOnceByThreadsAllSurvive) {
  BoundMemory cpu(7);
  std::vector<u32> words(cpu.memory->words(), cpu.memory->words() + kGsMemoryWords);
  constexpr u32 kThreads = 4, kSize = 128;
  for (u32 y = 0; y < kSize; ++y)
    for (u32 x = 0; x < kSize; ++x) cpu.memory->write(kPsmT4, 0, 2, x, y, x * 7 + y);
  std::vector<std::thread> threads;
  for (u32 t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      shader::bindGsMemory(words.data(), 1);
      // Thread t takes the columns x with x mod 4 = t: neighbours in a word.
      for (u32 y = 0; y < kSize; ++y)
        for (u32 x = t; x < kSize; x += kThreads) shader::writePixel(kPsmT4, 0, 2, x, y, x * 7 + y);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(sameMemory(words.data(), cpu.memory->words()));
}

// The page set: page p is bit p mod 32 of word (p / 32) mod 4 of group p / 128.
std::array<shader::uint4, 4> pageSet(u32 page) {
  std::array<shader::uint4, 4> pages{};
  pages[page / 128][(page / 32) % 4] = 1u << (page % 32);
  return pages;
}

TEST(ShaderLibrary, PageMarkedByTheFourGroupLayout) {
  for (u32 page : {0u, 31u, 32u, 127u, 128u, 511u}) {
    // With bw 1 a PSMCT32 page is 64 x 32 pixels: the first pixel of block
    // 32p is the first word of page p, and of the 16-bit page there too.
    for (u32 psm : {kPsmCt32, kPsmCt16}) {
      std::array<shader::uint4, 4> pages = pageSet(page);
      EXPECT_TRUE(shader::pageMarked(pages.data(), psm, page * 32, 1, 0, 0)) << page;
      for (u32 other : {page + 1, page + 511}) {
        pages = pageSet(other % 512);
        EXPECT_FALSE(shader::pageMarked(pages.data(), psm, page * 32, 1, 0, 0)) << page << " in " << other % 512;
      }
    }
  }
}

TEST(ShaderLibrary, PageOfEveryFormatIsItsByteAddressOver8KiB) {
  for (const PixelCase& c : randomPixelCases(2, 2000)) {
    const PsmLayout layout = psmLayout(c.psm);
    const u64 bits = u64{pixelAddress(layout, static_cast<u16>(c.bp), static_cast<u16>(c.bw), c.x, c.y)} * layout.unitBits;
    const u32 page = static_cast<u32>(bits / 8 / kPageBytes % kGsMemoryPages);
    std::array<shader::uint4, 4> pages = pageSet(page);
    EXPECT_TRUE(shader::pageMarked(pages.data(), c.psm, c.bp, c.bw, c.x, c.y)) << std::hex << "psm " << c.psm;
    // Every other page marked, this one not.
    for (shader::uint4& group : pages)
      for (u32 i = 0; i < 4; ++i) group[i] = ~group[i];
    EXPECT_FALSE(shader::pageMarked(pages.data(), c.psm, c.bp, c.bw, c.x, c.y)) << std::hex << "psm " << c.psm;
  }
}

TEST(ShaderLibrary, From16And16BitRoundTrip) {
  EXPECT_EQ(shader::from16(0x8000), 0x80000000u);
  EXPECT_EQ(shader::from16(0x7FFF), 0x00F8F8F8u);
  EXPECT_EQ(shader::from16(0x0001 | 0x0040 | 0x1000), 0x00201008u);  // one step of R, G, B
  for (u32 c = 0; c < 0x10000; ++c) ASSERT_EQ(shader::to16(shader::from16(c)), c) << c;
  std::mt19937 rng(8);
  for (int i = 0; i < 10000; ++i) {
    const u32 c = rng();
    ASSERT_EQ(shader::to16(c), to16(c)) << std::hex << c;  // the CPU pipeline's packing
  }
}

// The conversions give the CPU pipeline's values, out of range included.
TEST(ShaderLibrary, ConversionsAsTheCpuPipeline) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, -2.5f, 255.6f, 2147483520.0f,
                               -2147483648.0f, 2147483648.0f, 4294967040.0f, 4294967296.0f, 3.0e9f, -3.0e9f,
                               kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()};
  std::mt19937 rng(9);
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<float>(static_cast<u32>(rng())));
  for (float f : values) {
    EXPECT_EQ(shader::truncateToInt(f), truncateToInt(f)) << f;
    EXPECT_EQ(shader::floorToInt(f), floorToInt(f)) << f;
    EXPECT_EQ(shader::truncToU32(f), truncToU32(f)) << f;
  }
}

}  // namespace
