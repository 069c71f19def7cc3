// Surfaces on the host graphics device: finding and remaking them, the page
// bookkeeping of loads and write-backs, and GS memory after a load and a
// write-back through the programs' twins, format by format.
#include <gtest/gtest.h>

#include <random>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_memory.h"
#include "support/environment.h"
#include "support/recording_gpu_device.h"
#include "support/surface_twins.h"

namespace {

using testing_support::HostGpuDevice;

// A renderer at the twins' scale on the host device, its GS memory a
// GsMemory's words in every layer.
class Surfaces : public testing::Test {
protected:
  // A plain pointer to the HostGpuDevice is kept before ownership moves into the GsGpu, so the
  // tests can reach its objects and memory afterwards.
  Surfaces() {
    auto owned = std::make_unique<HostGpuDevice>();
    device = owned.get();
    testing_support::addSurfaceTwins(*device);
    gpu = std::make_unique<GsGpu>(std::move(owned));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, SCALE, error)) << error;
  }

  GsGpu::Impl& impl() { return gpu->impl(); }
  // Layer 0 of GS memory: the first kGsMemoryWords words of the renderer's unordered GS-memory
  // buffer on the host device.
  std::span<u32> memory() { return device->as<u32>(impl().gsMemory.unordered).first(kGsMemoryWords); }
  // Decodes one pixel with the CPU's own GsMemory addressing, from a copy taken at the time of the
  // call, so later writes to the buffer do not show.
  u32 read(u32 psm, const GsBuffer& b, int x, int y) {
    GsMemory view;  // a copy of layer 0
    std::copy(memory().begin(), memory().end(), view.words());
    return view.read(psm, static_cast<u16>(b.bp), static_cast<u16>(b.bw), x, y);
  }
  void fillRandom(u32 seed) {
    std::mt19937 random(seed);
    for (u32& w : memory()) w = random();
  }
  // Records a failure when findSurface gives no index and returns 0 so the test can go on.
  u32 find(const GsBuffer& b, bool depth, bool count, u32 width, u32 height) {
    const std::optional<u32> index = impl().findSurface(b, depth, count, width, height);
    EXPECT_TRUE(index.has_value());
    return index.value_or(0);
  }
  // The surface's texel (x, y) as floats.
  std::array<float, 4> texel(u32 index, u32 x, u32 y) {
    // Texel (x, y) is element y * width + x of the texture's bytes, width being the texture's own,
    // already multiplied by the render scale.
    const GsGpu::Surface& s = impl().surfaces[index];
    const auto& t = device->object(s.texture).texture;
    return testing_support::readTexel(device->bytes(s.texture).data(), u64{y} * t.width + x, t.format);
  }
  void setTexel(u32 index, u32 x, u32 y, const std::array<float, 4>& value) {
    const GsGpu::Surface& s = impl().surfaces[index];
    const auto& t = device->object(s.texture).texture;
    testing_support::writeTexel(device->bytes(s.texture).data(), u64{y} * t.width + x, t.format, value);
  }
  // What a draw into the surface leaves: its pages dirty.
  void drawn(u32 index, const PageSet& pageSet) {
    // Colour surfaces pass the pages in the first slot with no owner; depth surfaces pass them in
    // the third slot with their own index as owner.
    const bool depth = impl().surfaces[index].depth;
    impl().pages.surfacesDrawn({depth ? PageSet{} : pageSet, index, depth ? pageSet : PageSet{},
                                depth ? static_cast<s32>(index) : GsPageCoherence::kNoOwner, depth});
  }

  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
};

// Traced from the cases: height rounds up to a multiple of 32 (10 to 32, 33 to 64), width is at
// least max(bw, 1) * 64 and at least the width asked (bw 4 gives 256, 700 stays 700), and both
// stop at 2048. Each case moves bp on by a page, so each makes a new surface.
TEST_F(Surfaces, SizesAreBoundedAndRoundedUp) {
  struct Case {
    u32 bw, width, height, madeWidth, madeHeight;
  };
  const Case cases[] = {
      {1, 10, 10, 64, 32}, {0, 0, 0, 64, 32}, {4, 100, 33, 256, 64},
      {10, 700, 64, 700, 64}, {40, 3000, 5000, 2048, 2048},
  };
  u32 bp = 0;
  for (const Case& c : cases) {
    const u32 index = find({bp += kPageBlocks, c.bw, kPsmCt32}, false, false, c.width, c.height);
    const GsGpu::Surface& s = impl().surfaces[index];
    EXPECT_EQ(s.width, c.madeWidth) << c.width;
    EXPECT_EQ(s.height, c.madeHeight) << c.height;
    // The texture holds SCALE samples across for each pixel.
    EXPECT_EQ(device->object(s.texture).texture.width, c.madeWidth * SCALE);
    EXPECT_EQ(device->object(s.texture).texture.format, GpuFormat::kR16G16B16A16Snorm);
  }
}

// A count surface of a buffer is separate from its colour surface. Counts use 16-bit floats,
// 24-bit depth a 32-bit typeless texture read through a 32-bit float view, and 16-bit depth a
// 16-bit typeless texture with a D16 depth view.
TEST_F(Surfaces, FormatsByKind) {
  const u32 colour = find({0, 1, kPsmCt16}, false, false, 64, 32);
  const u32 count = find({0, 1, kPsmCt16}, false, true, 64, 32);
  const u32 depth24 = find({64, 1, kPsmZ24}, true, false, 64, 32);
  const u32 depth16 = find({96, 1, kPsmZ16s}, true, false, 64, 32);
  EXPECT_NE(colour, count) << "a colour and a count surface of one buffer exist side by side";
  const auto format = [&](u32 i) { return device->object(impl().surfaces[i].texture).texture.format; };
  EXPECT_EQ(format(count), GpuFormat::kR16G16B16A16Float);
  EXPECT_EQ(format(depth24), GpuFormat::kR32Typeless);
  EXPECT_EQ(format(depth16), GpuFormat::kR16Typeless);
  EXPECT_EQ(device->object(impl().surfaces[depth16].depthStencil).depthFormat, GpuFormat::kD16Unorm);
  EXPECT_EQ(device->object(impl().surfaces[depth24].shaderResource).view.format, GpuFormat::kR32Float);
  // A smaller request finds the existing colour surface, so four surfaces exist, not five.
  EXPECT_EQ(find({0, 1, kPsmCt16}, false, false, 10, 10), colour) << "found again, not made again";
  EXPECT_EQ(impl().surfaces.size(), 4u);
}

// Traced: texel (5, 6) is set to red 1 and alpha 0.5 and marked drawn. Asking for height 64 writes
// it back as 0x800000FF (alpha 0x80 in the top byte, red 0xFF in the low byte), then remakes the
// surface at the same index and destroys the old texture. The remade surface owns no page, so its
// pages must be loaded again, which brings the texel back.
TEST_F(Surfaces, ALargerHeightRemakesTheSurfaceUnderItsIndexAfterWritingItBack) {
  const GsBuffer b{2 * kPageBlocks, 1, kPsmCt32};
  const u32 index = find(b, false, false, 64, 32);
  const GpuId oldTexture = impl().surfaces[index].texture;
  const PageSet first = pageMask(b, {0, 0, 63, 31});
  impl().loadSurface(index, first, {});
  setTexel(index, 5, 6, {1.0f, 0.0f, 0.0f, 0.5f});
  drawn(index, first);
  const u32 again = find(b, false, false, 64, 64);
  EXPECT_EQ(again, index);
  EXPECT_EQ(impl().surfaces.size(), 1u);
  EXPECT_EQ(impl().surfaces[index].height, 64u);
  EXPECT_NE(impl().surfaces[index].texture, oldTexture);
  EXPECT_FALSE(device->exists(oldTexture));
  EXPECT_EQ(read(kPsmCt32, b, 5, 6), 0x800000FFu) << "written back before it was remade";
  EXPECT_TRUE(impl().pages.ownedBy(index).none());
  EXPECT_TRUE(impl().pages.dirtyPages().none());
  // Its pages are loaded again before use.
  EXPECT_EQ(impl().pages.pagesToLoad(index, first), first);
  impl().loadSurface(index, first, {});
  EXPECT_EQ(texel(index, 5 * SCALE, 6 * SCALE)[0], 1.0f);
}

// Traced: the count sample (3, 7, 33, 1) is written back first, 33 wrapping to 1 in five bits and
// the alpha count 1 setting bit 15. The colour surface then loads that pixel, each 5-bit channel
// shifted up to 8 bits (3 to 24, 7 to 56, 1 to 8) and the alpha bit becoming 128, and takes the
// page.
TEST_F(Surfaces, LoadingAColourSurfaceWritesTheCountSurfacesPagesBackAndTakesThem) {
  const GsBuffer b{0, 1, kPsmCt16};
  const u32 colour = find(b, false, false, 64, 64);
  const u32 count = find(b, false, true, 64, 64);
  const PageSet page = pageMask(b, {0, 0, 63, 63});
  impl().loadSurface(count, page, {});
  setTexel(count, 0, 0, {3.0f, 7.0f, 33.0f, 1.0f});
  drawn(count, page);
  impl().loadSurface(colour, page, {});
  EXPECT_EQ(read(kPsmCt16, b, 0, 0), 3u | 7u << 5 | 1u << 10 | 1u << 15);
  EXPECT_EQ(impl().pages.pageOwner(page.first()), static_cast<s32>(colour));
  EXPECT_TRUE(impl().pages.ownedBy(count).none());
  EXPECT_TRUE(impl().pages.dirtyPages().none());
  // The colour surface holds the pixel as 8-bit channels / 255.
  const std::array<float, 4> c = texel(colour, 0, 0);
  EXPECT_NEAR(c[0], 24.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(c[1], 56.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(c[2], 8.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(c[3], 128.0f / 255.0f, 1e-4f);
}

TEST_F(Surfaces, WriteBackValuesOfSingleSamples) {
  struct Case {
    const char* what;
    GsBuffer buffer;
    bool depth, count;
    std::array<float, 4> sample;
    u32 pixel;
  };
  // Count channels wrap modulo 32 (33 to 1, 32 to 0) and the alpha count keeps its low bit (3 to
  // 1); depth is scaled to the full range of its bits; colour clamps to 0 to 1, with 0.5 becoming
  // 0x80.
  const Case cases[] = {
      {"a count of 33 wraps to 1", {0, 1, kPsmCt16s}, false, true, {33.0f, 31.0f, 32.0f, 3.0f}, 1u | 31u << 5 | 1u << 15},
      {"PSMZ16 depth 1.0 is 65,535", {0, 1, kPsmZ16}, true, false, {1.0f}, 0xFFFF},
      {"PSMZ24 depth 1 - 2^-24 is 0xFFFFFF", {0, 1, kPsmZ24}, true, false, {16777215.0f / 16777216.0f}, 0xFFFFFF},
      {"colour saturates", {0, 1, kPsmCt32}, false, false, {2.0f, -1.0f, 0.5f, 1.0f}, 0xFF8000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const u32 index = find(c.buffer, c.depth, c.count, 64, 64);
    const PageSet page = pageMask(c.buffer, {0, 0, 0, 0});
    impl().loadSurface(index, page, page);  // claimed: nothing loaded
    // Every sample of pixel (0, 0) gets the value, so the result does not depend on which sample
    // the write-back takes.
    for (u32 y = 0; y < SCALE; ++y)
      for (u32 x = 0; x < SCALE; ++x) setTexel(index, x, y, c.sample);
    drawn(index, page);
    const u64 syncs = impl().surfaceSyncs;
    // syncPages over every page must do exactly one surface sync here and write the dirty page
    // back.
    impl().syncPages(PageSet::all());
    EXPECT_EQ(impl().surfaceSyncs, syncs + 1);
    EXPECT_EQ(read(c.buffer.psm, c.buffer, 0, 0), c.pixel);
    EXPECT_TRUE(impl().pages.dirtyPages().none());
  }
}

// Random GS memory loaded into a surface and written back stays as it was,
// for every surface format: 8-bit channels, 16-bit colours with their 5 bits
// and alpha bit, counts, 24- and 16-bit depth; and a base that is not
// page-aligned.
TEST_F(Surfaces, LoadThenWriteBackLeavesGsMemoryEqual) {
  // Each case starts from the same random memory, kept as reference. It loads a 128 x 64 surface,
  // marks it drawn, zeroes its pages in layer 0 and writes back; every pixel read through the
  // CPU's addressing must then equal the reference. At most three differences are reported.
  struct Case {
    GsBuffer buffer;
    bool depth, count;
  };
  const Case cases[] = {
      {{0 * 256, 2, kPsmCt32}, false, false},  {{1 * 256, 2, kPsmCt24}, false, false},
      {{2 * 256, 2, kPsmCt16}, false, false},  {{3 * 256, 2, kPsmCt16s}, false, true},
      {{4 * 256, 2, kPsmCt16s}, false, false}, {{5 * 256, 2, kPsmZ24}, true, false},
      {{6 * 256, 2, kPsmZ16}, true, false},    {{7 * 256, 2, kPsmZ16s}, true, false},
      {{8 * 256 + 5, 2, kPsmCt32}, false, false},
  };
  const PixelRect whole{0, 0, 127, 63};
  fillRandom(64);
  const std::vector<u32> before(memory().begin(), memory().end());
  GsMemory reference;
  std::copy(before.begin(), before.end(), reference.words());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer.bp);
    std::copy(before.begin(), before.end(), memory().begin());
    const u32 index = find(c.buffer, c.depth, c.count, 128, 64);
    const PageSet pageSet = pageMask(c.buffer, whole);
    impl().loadSurface(index, pageSet, {});
    EXPECT_EQ(impl().pages.ownedBy(index), pageSet);
    EXPECT_EQ(impl().pages.loadedPages() & pageSet, pageSet);
    drawn(index, pageSet);
    // Only the write-back can bring the pixels back.
    pageSet.forEach([&](u32 p) {
      std::fill_n(memory().begin() + p * kPageBytes / 4, kPageBytes / 4, 0u);
    });
    impl().writeBack(index);
    EXPECT_TRUE(impl().pages.dirtyPages().none());
    GsMemory after;
    std::copy(memory().begin(), memory().end(), after.words());
    const u16 bp = static_cast<u16>(c.buffer.bp), bw = static_cast<u16>(c.buffer.bw);
    u32 differing = 0;
    for (int y = 0; y <= whole.y1; ++y)
      for (int x = 0; x <= whole.x1; ++x) {
        const u32 got = after.read(c.buffer.psm, bp, bw, x, y), expected = reference.read(c.buffer.psm, bp, bw, x, y);
        if (got != expected && ++differing < 4) ADD_FAILURE() << x << "," << y << ": " << got << " for " << expected;
      }
    EXPECT_EQ(differing, 0u);
  }
}

// Setting failAt to the current call count fails the next device call, the texture's creation. The
// surface entry stays in the list unmade and owns no page.
TEST(SurfaceFailure, ATextureThatCannotBeMadeOwnsNoPageAndTheCallerIsTold) {
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  testing_support::DeviceLog log;
  GsGpu gpu(std::make_unique<testing_support::RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  GsGpu::Impl& impl = gpu.impl();
  const GsBuffer b{0, 1, kPsmCt32};
  log.failAt = log.calls.size();  // the texture
  EXPECT_FALSE(impl.findSurface(b, false, false, 64, 32).has_value());
  EXPECT_EQ(log.calls.back().substr(0, 7), "texture");
  ASSERT_EQ(impl.surfaces.size(), 1u);
  EXPECT_FALSE(impl.surfaces[0].made());
  EXPECT_TRUE(impl.pages.ownedPages().none());
  // A view failing releases what was made.
  log.failAt = log.calls.size() + 2;  // texture, render target, shader resource
  EXPECT_FALSE(impl.findSurface(b, false, false, 64, 32).has_value());
  EXPECT_FALSE(impl.surfaces[0].made());
  // The next call makes it.
  const std::optional<u32> index = impl.findSurface(b, false, false, 64, 32);
  ASSERT_TRUE(index.has_value());
  // The retry reuses the unmade entry at index 0 rather than adding one.
  EXPECT_EQ(*index, 0u);
  EXPECT_TRUE(impl.surfaces[0].made());
}

}  // namespace
