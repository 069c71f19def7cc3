// Where a hardware run's texture comes from: a surface that holds it newer
// than GS memory, a copy of the run's own frame surface, or GS memory (read by
// the pixel program, or decoded once into a texture the graphics card filters).
#include <algorithm>
#include <cstring>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_prim_rects.h"
#include "gs/gpu/hardware_class.h"
#include "gs/gpu/primitive_rects.h"

namespace {

// The decoder's dispatch covers the texture in square groups of this many texels a side, so the
// group count is rounded up: a 100-texel-wide texture takes (100 + 7) / 8 = 13 groups across.
constexpr u32 kDecoderGroupSide = 8;

// The two 16-bit colour formats; textureSurface matches only surfaces whose count flag equals
// this.
bool surfaceFormat16(u32 psm) { return psm == kPsmCt16 || psm == kPsmCt16s; }

}  // namespace

// The page mask of the whole texture is recomputed only when tbp, tbw, tpsm, tw or th differ from
// the last call. When any of those pages is loaded into a surface, the narrower mask of the
// rectangle the texels actually cover is returned instead.
PageSet GsGpu::Impl::texturePages(const GsPrimitive& p) {
  TexturePagesMemo& m = texturePagesMemo;
  if (!m.valid || m.tbp != p.tbp || m.tbw != p.tbw || m.tpsm != p.tpsm || m.tw != p.tw || m.th != p.th) {
    m = {true, p.tbp, p.tbw, p.tpsm, p.tw, p.th, pageMask({p.tbp, p.tbw, p.tpsm}, {0, 0, p.tw - 1, p.th - 1})};
  }
  // Pages a surface loaded may be newer there: read only the texels' own.
  if (m.pages.intersects(pages.loadedPages())) return pageMask({p.tbp, p.tbw, p.tpsm}, texelRect(p));
  return m.pages;
}

// Every textured primitive in [first, end) must name the same tbp, tbw and tpsm, or there is none.
// Only CT32, CT24 and the two 16-bit formats qualify. The first non-depth surface with matching
// bp, bw, psm and count decides alone: if it is not made, does not own every page of `read`, or
// any page of `read` is stale, the answer is none without looking further.
std::optional<u32> GsGpu::Impl::textureSurface(size_t first, size_t end, const PageSet& read) {
  const GsPrimitive* textured = nullptr;
  for (size_t i = first; i < end; ++i) {
    const GsPrimitive& q = hardwarePrims[i];
    if (!q.tme) continue;
    if (textured && (q.tbp != textured->tbp || q.tbw != textured->tbw || q.tpsm != textured->tpsm)) return std::nullopt;
    textured = &q;
  }
  // No textured primitive in the range means no texture to find.
  if (!textured) return std::nullopt;
  const u32 psm = textured->tpsm;
  if (psm != kPsmCt32 && psm != kPsmCt24 && !surfaceFormat16(psm)) return std::nullopt;
  const bool count = surfaceFormat16(psm);
  for (u32 i = 0; i < surfaces.size(); ++i) {
    const Surface& s = surfaces[i];
    if (s.depth || s.bp != textured->tbp || s.bw != textured->tbw || s.psm != psm || s.count != count) continue;
    if (!s.made() || !pages.ownedBy(i).contains(read) || read.intersects(pages.stalePages())) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

// The copy texture is made once, at the surface's size times the scale, as 16-bit floats for count
// surfaces and 16-bit snorm otherwise. It is then refreshed only over the rectangle asked for. The
// view is returned even when no copy was made.
GpuId GsGpu::Impl::surfaceCopy(u32 index, const PixelRect& rect) {
  Surface& s = surfaces[index];
  const u32 side = static_cast<u32>(scale);
  if (s.copyTexture == kNoGpuObject) {
    const GpuFormat format = s.count ? GpuFormat::kR16G16B16A16Float : GpuFormat::kR16G16B16A16Snorm;
    s.copyTexture = device->createTexture({s.width * side, s.height * side, format, kGpuBindShaderResource});
    if (s.copyTexture != kNoGpuObject)
      s.copyView = device->createShaderResourceView(s.copyTexture, {GpuViewKind::kTexture, 0, format});
  }
  // The rectangle is inclusive, so the ends get +1 in 64 bits before clamping to the surface. For
  // example, x0 -4, x1 9, width 640 and scale 2 give columns 0..10, copied as samples 0..20.
  const u32 x0 = static_cast<u32>(std::max(0, rect.x0)), y0 = static_cast<u32>(std::max(0, rect.y0));
  const u32 x1 = static_cast<u32>(std::min<s64>(s.width, s64{rect.x1} + 1));
  const u32 y1 = static_cast<u32>(std::min<s64>(s.height, s64{rect.y1} + 1));
  if (s.copyTexture != kNoGpuObject && !rect.empty() && x0 < x1 && y0 < y1)
    device->copyTexture(s.copyTexture, x0 * side, y0 * side, s.texture, {x0 * side, y0 * side, x1 * side, y1 * side});
  return s.copyView;
}

// The entry is looked up by a key that includes the palette version. The version summed over the
// texture's pages tells whether its texels are current. A missing entry is made by first evicting
// to make room, then creating an RGBA8 texture with write and read views. Any failure releases
// what was made and returns null.
DecodedTexture* GsGpu::Impl::decodedTexture(const GsPrimitive& p, const PrimState& state) {
  if (!wantsDecodedTexture(p)) return nullptr;
  // Only palette formats put the palette's version in the key, so other textures are not told
  // apart by palette loads.
  const u32 paletteVersion = paletteTexture(p.tpsm) ? palettes.version(p.clutSerial) : 0;
  const DecodedTextureKey key = decodedTextureKey(p, paletteVersion);
  const GsBuffer buffer{p.tbp, p.tbw, p.tpsm};
  const u64 version = pages.versionSum(buffer, {0, 0, p.tw - 1, p.th - 1});
  DecodedTexture* entry = decodedTextures.find(key);
  if (!entry) {
    // A 256 x 256 texture reserves 65,536 times kTexelBytes.
    const u64 bytes = u64(p.tw) * u64(p.th) * DecodedTextures::kTexelBytes;
    decodedTextures.makeRoom(bytes, [this](DecodedTexture& e) {
      release(e.shaderResource);
      release(e.unordered);
      release(e.texture);
    });
    DecodedTexture made{.bytes = bytes};
    const u32 w = static_cast<u32>(p.tw), h = static_cast<u32>(p.th);
    made.texture = device->createTexture(
        {w, h, GpuFormat::kR8G8B8A8Unorm, kGpuBindShaderResource | kGpuBindUnordered});
    const GpuViewDesc view{GpuViewKind::kTexture, 0, GpuFormat::kR8G8B8A8Unorm};
    if (made.texture != kNoGpuObject) made.unordered = device->createUnorderedView(made.texture, view);
    if (made.unordered != kNoGpuObject) made.shaderResource = device->createShaderResourceView(made.texture, view);
    if (made.shaderResource == kNoGpuObject) {
      release(made.unordered);
      release(made.texture);
      return nullptr;
    }
    entry = &decodedTextures.insert(key, made);
  }
  decodedTextures.use(*entry);
  if (entry->version == version) return entry;
  // The version is kept only once the decoder ran: a texture left undecoded
  // is decoded at its next use.
  const GpuMapped mapped = device->map(primState, GpuMapMode::kDiscard);
  // A failed map returns null with the old version kept, so the decode is tried again at the next
  // use.
  if (mapped.data == nullptr) return nullptr;
  std::memcpy(mapped.data, &state, sizeof state);
  device->unmap(primState);
  // Surfaces holding dirty pages of the texture are written back first, so the decoder reads
  // current GS memory.
  syncPages(pageMask(buffer, {0, 0, p.tw - 1, p.th - 1}));
  timeCategory(GpuTimeCategory::kFromMemory);
  device->bindProgram(GpuStage::kCompute, program(GsGpuProgram::kTextureDecoder));
  // Slot 0 stays empty; the swizzle table, palettes and GS memory go in slots 1 to 3.
  const GpuId resources[] = {kNoGpuObject, swizzle.shaderResource, cluts.shaderResource, gsMemory.shaderResource};
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, std::span(&entry->unordered, 1));
  device->bindConstantBuffer(GpuStage::kCompute, 1, texSources[0]);
  device->bindConstantBuffer(GpuStage::kCompute, 2, primState);
  const auto groups = [](s32 texels) { return (static_cast<u32>(texels) + kDecoderGroupSide - 1) / kDecoderGroupSide; };
  device->dispatch(groups(p.tw), groups(p.th), 1);
  // All four read slots and the write slot are unbound after the dispatch, so the decoded texture
  // is not still bound for writing when a draw reads it.
  const GpuId none[std::size(resources)] = {};
  device->bindShaderResources(GpuStage::kCompute, 0, none);
  device->bindUnorderedViews(0, std::span(none, 1));
  timeCategory(GpuTimeCategory::kWaiting);
  entry->version = version;
  return entry;
}
