// The texture decoder and the sampling of what it decodes: a texture decoded
// by the decoder's twin and read with F_CACHED gives, for every texture
// format and both wrap modes that decode, point and bilinear, the texels and
// shading that reading GS memory gives; on the host device the renderer's
// decoded texture holds the CPU pipeline's texels of GS memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_memory_kit.h"
#include "gs/gpu/primitive_rects.h"
#include "support/host_gpu_device.h"
#include "support/texel_formats.h"
#include "support/transfer_registers.h"

namespace {

using namespace testing_support;

constexpr u32 kWraps[] = {kWrapRepeat, kWrapClamp};

// A primitive textured from `psm` at a random place, linearly filtered.
GsPrimitive texturedPrimitive(Rng& rng, u32 psm, s32 tw, s32 th) {
  GsPrimitive p;
  p.tme = p.linear = 1;
  p.tpsm = psm;
  p.tbp = rng() % 0x3000;
  p.tbw = 1 + rng() % 10;
  p.tw = tw;
  p.th = th;
  p.csa = (rng() % 32) * 16;
  p.ta0 = rng() % 256;
  p.ta1 = rng() % 256;
  p.aem = rng() % 2;
  p.clutSerial = kSlot;
  return p;
}

// The texture as the decoder's twin stores it, R8G8B8A8 rows.
std::vector<u8> decodedBytes(const PrimState& s) {
  std::vector<u8> texels(size_t(s.tw) * size_t(s.th) * 4);
  for (u32 y = 0; y < u32(s.th); ++y)
    for (u32 x = 0; x < u32(s.tw); ++x) {
      const shader::float4 c = shader::decodedChannels(shader::decodedTexel(s, x, y));
      for (u32 k = 0; k < 4; ++k) texels[(size_t{y} * u32(s.tw) + x) * 4 + k] = floatToUnorm8(c[k]);
    }
  return texels;
}

// What a sample gives through each function, at random places in and far
// outside the texture: fetchSample, filteredTexel and shadeWith with and
// without F_LINEAR and F_FST.
struct Sampled {
  std::vector<u32> texels;
  std::vector<shader::int4> shaded;
};

Sampled sampleAll(const PrimState& state, u32 seed) {
  Rng rng(seed);
  Sampled out;
  for (int i = 0; i < 400; ++i) {
    const int u = static_cast<int>(rng() % 4096) - 2048, v = static_cast<int>(rng() % 4096) - 2048;
    out.texels.push_back(shader::fetchSample(state, u, v, 1));
    const float fu = static_cast<float>(rng() % 40000) / 16.0f - 1000.0f;
    const float fv = static_cast<float>(rng() % 40000) / 16.0f - 1000.0f;
    out.texels.push_back(shader::filteredTexel(state, fu, fv));
    PrimState s = state;
    s.flags &= ~(shader::F_LINEAR | shader::F_FST);
    if (rng() % 2) s.flags |= shader::F_LINEAR;
    if (rng() % 2) s.flags |= shader::F_FST;
    const shader::int4 colour(int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256));
    const float q = rng() % 8 == 0 ? 0.0f : moderateFloat(rng, 2);
    out.shaded.push_back(shader::shadeWith(s, colour, moderateFloat(rng, 2), moderateFloat(rng, 2), q,
                                           static_cast<float>(rng() % 0x8000), static_cast<float>(rng() % 0x8000),
                                           0.0f, 0u));
  }
  return out;
}

TEST(TextureDecoder, SamplingTheDecodedTextureEqualsSamplingGsMemory) {
  Rng rng(67);
  Gs& gs = sharedGs();
  fillMemory(gs, 167);
  for (u32 psm : kTextureFormats) {
    TexturedPrimitive t(psm, 0, 1);
    const Palettes palettes(t.clut);
    for (u32 wms : kWraps)
      for (u32 wmt : kWraps) {
        SCOPED_TRACE(testing::Message() << "psm " << psm << " wms " << wms << " wmt " << wmt);
        GsPrimitive p = texturedPrimitive(rng, psm, 1 << (2 + rng() % 5), 1 << (2 + rng() % 5));
        p.wms = wms;
        p.wmt = wmt;
        PrimState s = primStateOf(p);
        s.tfx = rng() % 4;
        s.flags |= rng() % 2 ? shader::F_TCC : 0u;
        shader::bindGsMemory(gs.memory.words(), 1);
        const std::vector<u8> decoded = decodedBytes(s);
        const u32 seed = rng();
        const Sampled fromMemory = sampleAll(s, seed);
        // With F_CACHED only the decoded texture is read: GS memory and the
        // palettes are out of reach.
        shader::bindGsMemory(nullptr, 0);
        shader::bindCluts(nullptr, 0);
        shader::bindCachedTexture(decoded.data(), u32(s.tw), u32(s.th));
        s.flags |= shader::F_CACHED;
        const Sampled fromDecoded = sampleAll(s, seed);
        shader::bindCachedTexture(nullptr, 0, 0);
        shader::bindCluts(palettes.colours.data(), palettes.colours.size());
        ASSERT_EQ(fromDecoded.texels, fromMemory.texels);
        for (size_t i = 0; i < fromMemory.shaded.size(); ++i) {
          const shader::int4 a = fromDecoded.shaded[i], b = fromMemory.shaded[i];
          ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << "sample " << i;
        }
      }
  }
}

// The renderer's decoded texture on the host device, the decoder's twin
// bound as the program: for every format and wrap mode that decodes, each
// texel is the CPU pipeline's texel of the same GS memory and palette; a
// region mode or point sampling decodes nothing.
TEST(TextureDecoder, DecodedTextureHoldsTheCpuPipelinesTexels) {
  auto made = std::make_unique<HostGpuDevice>();
  HostGpuDevice& device = *made;
  addDecoderTwinAtScale1(device);
  GsGpu gpu(std::move(made));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  GsGpu::Impl& impl = gpu.impl();
  Gs& gs = sharedGs();
  fillMemory(gs, 267);
  std::ranges::copy(std::span(gs.memory.words(), kGsMemoryWords), device.as<u32>(impl.gsMemory.buffer).begin());
  Rng rng(68);
  for (u32 psm : kTextureFormats) {
    TexturedPrimitive t(psm, rng() % 0x3000, 1 + rng() % 10);
    std::ranges::copy(t.clut, device.as<u32>(impl.cluts.buffer).begin() + kSlot * 256);
    for (u32 wrap : kWraps) {
      SCOPED_TRACE(testing::Message() << "psm " << psm << " wrap " << wrap);
      GsPrimitive& p = t.prim;
      p.linear = 1;
      p.wms = wrap;
      p.wmt = kWrapRepeat + kWrapClamp - wrap;
      p.tw = 1 << (3 + rng() % 4);
      p.th = 1 << (3 + rng() % 4);
      p.csa = (rng() % 32) * 16;
      p.ta0 = rng() % 256;
      p.ta1 = rng() % 256;
      p.aem = rng() % 2;
      p.clutSerial = kSlot;
      const DecodedTexture* entry = impl.decodedTexture(p, primStateOf(p));
      ASSERT_NE(entry, nullptr);
      const GpuTextureDesc& desc = device.object(entry->texture).texture;
      ASSERT_EQ(desc.width, u32(p.tw));
      ASSERT_EQ(desc.height, u32(p.th));
      const std::span<const u32> texels = device.as<u32>(entry->texture);
      for (u32 y = 0; y < u32(p.th); ++y)
        for (u32 x = 0; x < u32(p.tw); ++x)
          ASSERT_EQ(texels[size_t{y} * u32(p.tw) + x], t.fetch(s32(x), s32(y))) << "texel " << x << ", " << y;
    }
    GsPrimitive region = t.prim;
    region.wmt = 2;  // region clamp
    EXPECT_EQ(impl.decodedTexture(region, primStateOf(region)), nullptr);
    GsPrimitive point = t.prim;
    point.linear = 0;
    EXPECT_EQ(impl.decodedTexture(point, primStateOf(point)), nullptr);
  }
}

// Pixels of `bits` each, packed into the u64 words of an upload.
std::vector<u64> packed(const std::vector<u32>& pixels, u32 bits) {
  std::vector<u64> words((pixels.size() * bits + 63) / 64);
  for (size_t i = 0; i < pixels.size(); ++i) words[i * bits / 64] |= u64{pixels[i]} << (i * bits % 64);
  return words;
}

// The decoded texture's texels, row after row.
std::vector<u32> texelsOf(HostGpuDevice& device, const DecodedTexture& entry) {
  const std::span<const u32> t = device.as<u32>(entry.texture);
  return {t.begin(), t.end()};
}

// Through the renderer's own transfers and CLUT loads on the host device: a
// decoded texture holds what was uploaded, follows a later upload into its
// blocks in the same entry, and a palette texture takes the colours of the
// palette loaded for it, a new palette giving a new entry.
TEST(TextureDecoder, DecodedTexturesFollowUploadsAndPalettes) {
  auto made = std::make_unique<HostGpuDevice>();
  HostGpuDevice& device = *made;
  addTransferTwinsAtScale1(device);
  addDecoderTwinAtScale1(device);
  GsGpu gpu(std::move(made));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  GsGpu::Impl& impl = gpu.impl();
  Rng rng(70);
  auto random = [&](size_t n, u32 mask) {
    std::vector<u32> v(n);
    for (u32& x : v) x = rng() & mask;
    return v;
  };

  // A 32 x 32 PSMCT32 texture in a buffer 64 wide.
  constexpr u32 kSide = 32, kTbp = 0x1000;
  std::vector<u32> texels = random(kSide * kSide, ~0u);
  gpu.upload(bitbltbuf(0, 0, 0, kTbp, 1, kPsmCt32), trxpos(0, 0, 0, 0), trxreg(kSide, kSide), packed(texels, 32));
  GsPrimitive p;
  p.tme = p.linear = 1;
  p.tpsm = kPsmCt32;
  p.tbp = kTbp;
  p.tbw = 1;
  p.tw = p.th = kSide;
  const DecodedTexture* entry = impl.decodedTexture(p, primStateOf(p));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(texelsOf(device, *entry), texels);

  // Eight by eight new texels at (8, 16).
  const std::vector<u32> patch = random(64, ~0u);
  gpu.upload(bitbltbuf(0, 0, 0, kTbp, 1, kPsmCt32), trxpos(0, 0, 8, 16), trxreg(8, 8), packed(patch, 32));
  for (u32 i = 0; i < patch.size(); ++i) texels[(16 + i / 8) * kSide + 8 + i % 8] = patch[i];
  EXPECT_EQ(impl.decodedTexture(p, primStateOf(p)), entry);
  EXPECT_EQ(texelsOf(device, *entry), texels);

  // A 16 x 16 PSMT8 texture over a CSM2 palette: one row of 256 PSMCT32
  // colours in a buffer 256 wide.
  constexpr u32 kIndexSide = 16, kIndexTbp = 0x2000, kCbp = 0x3000, kCbw = 4;
  const std::vector<u32> indices = random(kIndexSide * kIndexSide, 0xFF);
  gpu.upload(bitbltbuf(0, 0, 0, kIndexTbp, 2, kPsmT8), trxpos(0, 0, 0, 0), trxreg(kIndexSide, kIndexSide),
             packed(indices, 8));
  GsPrimitive indexed = p;
  indexed.tpsm = kPsmT8;
  indexed.tbp = kIndexTbp;
  indexed.tbw = 2;
  indexed.tw = indexed.th = kIndexSide;
  const DecodedTexture* first = nullptr;
  for (int palette = 0; palette < 2; ++palette) {
    const std::vector<u32> colours = random(256, ~0u);
    gpu.upload(bitbltbuf(0, 0, 0, kCbp, kCbw, kPsmCt32), trxpos(0, 0, 0, 0), trxreg(256, 1), packed(colours, 32));
    indexed.clutSerial = gpu.loadClut(0, kCbp, kPsmCt32, true, 0, true, kCbw, 0);
    const DecodedTexture* e = impl.decodedTexture(indexed, primStateOf(indexed));
    ASSERT_NE(e, nullptr);
    std::vector<u32> expected;
    for (u32 index : indices) expected.push_back(colours[index]);
    EXPECT_EQ(texelsOf(device, *e), expected) << "palette " << palette;
    if (palette == 0) first = e;
    else EXPECT_NE(e, first);  // another palette, another entry
  }
}

}  // namespace
