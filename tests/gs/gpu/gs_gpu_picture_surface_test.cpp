// The picture and GS memory read out while surfaces hold pages, and uploads
// over pages a surface holds, on the host device at scale 2 with the twins
// of the transfer, surface and picture programs: the picture comes from the
// colour surface that holds every page shown, else from GS memory once the
// surfaces' newer pages are written back, and equals that read-out.
#define SCALE 2

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_coherent_pages.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_display.h"
#include "gs/gs_memory.h"
#include "support/environment.h"
#include "support/gpu_twin_runs.h"
#include "support/surface_twins.h"
#include "support/transfer_registers.h"

namespace {

using namespace testing_support;

constexpr u32 kLayers = SCALE * SCALE;
constexpr u32 kBase = 640;  // blocks: page 20
constexpr u32 kWidth = 3;   // 192 pixels
constexpr PixelRect kRows{0, 0, 191, 95};  // the pages a surface holds: three page rows
constexpr size_t kComputeStage = static_cast<size_t>(GpuStage::kCompute);

// The picture-from-surface program: the surface in t0, the picture in u0.
void pictureFromSurfaceTwin(HostGpuDevice& d, const HostWork& work) {
  const auto k = boundConstants<shader::SurfacePictureConstants>(d);
  const GpuId surface = d.bound().resources[kComputeStage][0];
  const surface_twins::TextureView t = surface_twins::textureView(d, surface, d.object(surface).view.format);
  const std::span<u32> picture = d.as<u32>(d.bound().unordered[0]);
  for (u32 y = 0; y < work.groups[1] * kPictureSide; ++y)
    for (u32 x = 0; x < work.groups[0] * kPictureSide; ++x)
      if (x < k.width && y < k.height)
        picture[size_t{y} * k.width + x] =
            shader::surfacePicturePixel(k, surface_twins::load(t, shader::surfacePictureSample(k, x, y)));
}

// The display registers of a 128 x 64 area at (3, 6) of the buffer.
GsPrivilegedRegisters display(u32 psm, bool field) {
  using namespace gs_privileged;
  GsPrivilegedRegisters regs{};
  regs[kPmode] = 2;
  regs[kSmode2] = field ? 3 : 0;
  regs[kDispfb2] = kBase / 32 | kWidth << 9 | u64{psm} << 15 | u64{3} << 32 | u64{6} << 43;
  regs[kDisplay2] = u64{3} << 23 | u64{511} << 32 | u64{63} << 44;
  return regs;
}

// The renderer on the host device, its GS memory random in every layer.
struct SurfaceCard {
  SurfaceCard() {
    auto made = std::make_unique<HostGpuDevice>();
    device = made.get();
    addTransferTwins(*device);
    addSurfaceTwins(*device);
    device->addTwin(GsGpuProgram::kPictureFromSurface, SCALE, pictureFromSurfaceTwin);
    gpu = std::make_unique<GsGpu>(std::move(made));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, SCALE, error)) << error;
    // Every layer differs (a cheap generator: the memory is large).
    u64 state = 91;
    for (u32& w : memory()) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      w = static_cast<u32>(state >> 32);
    }
  }

  GsGpu::Impl& impl() { return gpu->impl(); }
  std::span<u32> memory() { return device->as<u32>(impl().gsMemory.buffer).first(size_t{kLayers} * kGsMemoryWords); }
  // Layer 0 as a CPU GS memory.
  std::unique_ptr<GsMemory> layer0() {
    auto cpu = std::make_unique<GsMemory>();
    std::copy_n(memory().begin(), kGsMemoryWords, cpu->words());
    return cpu;
  }
  GpuId lastPictureProgram() const { return device->bound().programs[kComputeStage]; }
  GpuId program(GsGpuProgram id) { return impl().program(id); }

  // A surface of the buffer that loaded the pages of the rows and was then
  // drawn there: every sample of them a colour of whole bytes (counts for a
  // count surface).
  u32 drawnSurface(u32 psm, bool count, PixelRect rows = kRows) {
    const GsBuffer buffer{kBase, kWidth, psm};
    const std::optional<u32> index = impl().findSurface(buffer, false, count, kWidth * 64, 128);
    EXPECT_TRUE(index.has_value());
    const PageSet pages = pageMask(buffer, rows);
    impl().loadSurface(*index, pages, {});
    const GsGpu::Surface& s = impl().surfaces[*index];
    const GpuTextureDesc& t = device->object(s.texture).texture;
    std::mt19937 rng(psm * 7 + count);
    const auto channel = [&](u32 levels) { return static_cast<float>(rng() % levels); };
    for (u32 y = static_cast<u32>(rows.y0) * SCALE; y < (static_cast<u32>(rows.y1) + 1) * SCALE; ++y)
      for (u32 x = 0; x < t.width; ++x) {
        const std::array<float, 4> value =
            count ? std::array<float, 4>{channel(32), channel(32), channel(32), channel(2)}
                  : std::array<float, 4>{channel(256) / 255.0f, channel(256) / 255.0f, channel(256) / 255.0f,
                                         channel(256) / 255.0f};
        writeTexel(device->bytes(s.texture).data(), u64{y} * t.width + x, t.format, value);
      }
    impl().pages.surfacesDrawn({pages, *index, {}, GsPageCoherence::kNoOwner, false});
    return *index;
  }

  // The surface's sample (x, y) as a byte of its first channel.
  u32 sampleByte(u32 index, u32 x, u32 y) {
    const GsGpu::Surface& s = impl().surfaces[index];
    const auto& t = device->object(s.texture).texture;
    return static_cast<u32>(readTexel(device->bytes(s.texture).data(), u64{y} * t.width + x, t.format)[0] * 255.0f + 0.5f);
  }

  ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
};

TEST(GsGpuPictureSurfaces, AColourSurfaceHoldingEveryPageIsThePictureAndEqualsMemoryAfterItsWriteBack) {
  SurfaceCard card;
  GsGpu::Impl& impl = card.impl();
  const struct {
    u32 psm;
    bool field;
  } cases[] = {{kPsmCt32, false}, {kPsmCt24, false}, {kPsmCt16, false}, {kPsmCt16s, false}, {kPsmCt32, true}};
  for (const auto& c : cases) {
    const u32 index = card.drawnSurface(c.psm, false);
    const PageSet dirty = impl.pages.dirtyPages();
    DisplayArea area;
    ASSERT_TRUE(decodeDisplay(display(c.psm, c.field), area));
    for (u32 m : {1u, u32{SCALE}}) {
      std::vector<u32> fromSurface;
      ASSERT_TRUE(card.gpu->readPicture(area, static_cast<int>(m), fromSurface));
      EXPECT_EQ(card.lastPictureProgram(), card.program(GsGpuProgram::kPictureFromSurface)) << c.psm << " m " << m;
      EXPECT_EQ(impl.pages.dirtyPages(), dirty) << "read from the surface, nothing written back";

      // The surface's pages written back and given up: the picture now
      // comes from GS memory, and is the same.
      impl.syncPages(PageSet::all());
      impl.pages.release(index);
      std::vector<u32> fromMemory;
      ASSERT_TRUE(card.gpu->readPicture(area, static_cast<int>(m), fromMemory));
      EXPECT_EQ(card.lastPictureProgram(), card.program(GsGpuProgram::kPictureFromMemory));
      EXPECT_EQ(fromSurface, fromMemory) << "psm " << c.psm << " field " << c.field << " m " << m;
      if (m == 1) {
        std::vector<u32> expected;
        u32 width = 0, height = 0;
        ASSERT_TRUE(readDisplay(*card.layer0(), display(c.psm, c.field), expected, width, height));
        EXPECT_EQ(fromMemory, expected) << "psm " << c.psm;
      }
      impl.loadSurface(index, pageMask({kBase, kWidth, c.psm}, kRows), {});
      impl.pages.surfacesDrawn({dirty, index, {}, GsPageCoherence::kNoOwner, false});
    }
  }
}

TEST(GsGpuPictureSurfaces, WithoutAHolderThePicturesPagesAreWrittenBackFirst) {
  // A count surface is never the picture; a colour surface holding only the
  // top rows, or one of whose pages an upload made stale, is not either.
  const u32 psm = kPsmCt16;
  const struct {
    const char* name;
    bool count;
    PixelRect rows;
    bool upload;
  } cases[] = {
      {"count surface", true, kRows, false},
      {"top rows only", false, {0, 0, 191, 31}, false},
      {"a stale page", false, kRows, true},
  };
  SurfaceCard card;  // the cases in turn: each surface takes its pages from the one before
  for (const auto& c : cases) {
    const u32 index = card.drawnSurface(psm, c.count, c.rows);
    if (c.upload)
      card.gpu->upload(bitbltbuf(0, 0, 0, kBase, kWidth, psm), trxpos(0, 0, 100, 50), trxreg(4, 1),
                        std::vector<u64>{0x8421'0842'1084'2108ull});
    DisplayArea area;
    ASSERT_TRUE(decodeDisplay(display(psm, false), area));
    std::vector<u32> pixels;
    ASSERT_TRUE(card.gpu->readPicture(area, 1, pixels));
    EXPECT_EQ(card.lastPictureProgram(), card.program(GsGpuProgram::kPictureFromMemory)) << c.name;
    EXPECT_FALSE(card.impl().pages.dirtyPages().intersects(card.impl().pages.ownedBy(index))) << c.name;
    std::vector<u32> expected;
    u32 width = 0, height = 0;
    ASSERT_TRUE(readDisplay(*card.layer0(), display(psm, false), expected, width, height));
    EXPECT_EQ(pixels, expected) << c.name;
    // The surface's own data reached the picture: its sample of GS pixel
    // (3, 6), the picture's first pixel, written back.
    const GsGpu::Surface& s = card.impl().surfaces[index];
    const auto& t = card.device->object(s.texture).texture;
    const float sample = readTexel(card.device->bytes(s.texture).data(), u64{6 * SCALE} * t.width + 3 * SCALE, t.format)[0];
    const u32 r = c.count ? static_cast<u32>(sample) << 3 : card.sampleByte(index, 3 * SCALE, 6 * SCALE) & 0xF8u;
    EXPECT_EQ(pixels[0] & 0xFF, r) << c.name;
  }
}

TEST(GsGpuPictureSurfaces, AnUploadOverAHeldAreaTakesItsPixelsAndStalesThePagesItTouches) {
  SurfaceCard card;
  GsGpu::Impl& impl = card.impl();
  const GsBuffer buffer{kBase, kWidth, kPsmCt32};
  const u32 index = card.drawnSurface(kPsmCt32, false, {0, 0, 191, 127});
  // 128 x 69 pixels from (0, 32): page rows 1 and 2 whole, row 3 in part.
  const u32 rrw = 128, rrh = 69;
  std::vector<u64> words(rrw * rrh / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = 0x0101'0101'0000'0000ull * (i % 200 + 1) + i;
  card.gpu->upload(bitbltbuf(0, 0, 0, kBase, kWidth, kPsmCt32), trxpos(0, 0, 0, 32), trxreg(rrw, rrh), words);
  const auto uploaded = [&](u32 x, u32 y) {
    const u64 i = u64{y - 32} * rrw + x;
    return static_cast<u32>(words[i / 2] >> (i % 2 * 32));
  };
  const auto pixel = [](const GsMemory& m, u32 x, u32 y) { return m.read(kPsmCt32, kBase, kWidth, x, y); };

  const PageSet touched = pageMask(buffer, {0, 32, 127, 100});
  EXPECT_EQ(impl.pages.stalePages(), touched);
  EXPECT_TRUE(impl.pages.dirtyPages().none()) << "the surface wrote its pages back before the upload";
  EXPECT_EQ(impl.pages.ownedBy(index), pageMask(buffer, {0, 0, 191, 127})) << "and keeps them";
  // Every layer holds the uploaded pixels.
  for (u32 layer = 0; layer < kLayers; ++layer) {
    GsMemory copy;
    std::copy_n(card.memory().begin() + size_t{layer} * kGsMemoryWords, kGsMemoryWords, copy.words());
    EXPECT_EQ(pixel(copy, 10, 40), uploaded(10, 40)) << layer;
    EXPECT_EQ(pixel(copy, 127, 100), uploaded(127, 100)) << layer;
  }
  // Below the upload in its last page row, and in a page it never touched:
  // the surface's data.
  const std::unique_ptr<GsMemory> after = card.layer0();
  EXPECT_EQ(pixel(*after, 10, 101) & 0xFF, card.sampleByte(index, 10 * SCALE, 101 * SCALE));
  EXPECT_EQ(pixel(*after, 150, 40) & 0xFF, card.sampleByte(index, 150 * SCALE, 40 * SCALE));

  // Loaded again, the surface takes the uploaded pixels of its stale pages.
  impl.loadSurface(index, impl.pages.ownedBy(index), {});
  EXPECT_TRUE(impl.pages.stalePages().none());
  EXPECT_EQ(card.sampleByte(index, 10 * SCALE, 40 * SCALE), uploaded(10, 40) & 0xFF);

  // Drawn again, then GS memory read back for a capture: the surface's new
  // pixel written back first.
  const GsGpu::Surface& s = impl.surfaces[index];
  const auto& t = card.device->object(s.texture).texture;
  writeTexel(card.device->bytes(s.texture).data(), u64{40 * SCALE} * t.width + 150 * SCALE, t.format,
             {77 / 255.0f, 0, 0, 1});
  impl.pages.surfacesDrawn({impl.pages.ownedBy(index), index, {}, GsPageCoherence::kNoOwner, false});
  std::vector<u32> words0(kGsMemoryWords);
  ASSERT_TRUE(card.gpu->readGsMemory(words0));
  EXPECT_TRUE(impl.pages.dirtyPages().none());
  GsMemory read;
  std::copy(words0.begin(), words0.end(), read.words());
  EXPECT_EQ(pixel(read, 150, 40), 0xFF00'004Du);
}

}  // namespace
