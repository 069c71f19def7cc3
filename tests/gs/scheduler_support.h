#pragma once
// What the GS worker tests share: register streams that set up buffers and
// kick sprites and triangles, and a test pixel pipeline that reads its
// texture (through the CLUT for 8-bit textures) and writes frame and depth.
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gs/gs.h"

namespace testing_support {

struct RegisterWrite {
  u32 reg;
  u64 value;
};
using RegisterStream = std::vector<RegisterWrite>;

inline void play(Gs& gs, const RegisterStream& stream) {
  for (const RegisterWrite& w : stream) gs.writeRegister(w.reg, w.value);
}

// PRIM attribute bits.
inline constexpr u64 kPrimTme = 1 << 4;

inline u64 frameValue(u32 fbpPages, u32 fbw, u32 psm = kPsmCt32) {
  return u64{fbpPages} | u64{fbw} << 16 | u64{psm} << 24;
}
inline u64 zbufValue(u32 zbpPages, u32 psm = kPsmZ32 & 0xF) { return u64{zbpPages} | u64{psm} << 24; }
inline u64 scissorValue(u32 x0, u32 x1, u32 y0, u32 y1) {
  return u64{x0} | u64{x1} << 16 | u64{y0} << 32 | u64{y1} << 48;
}
// TEX0: base block, width, storage mode, log2 size, and the CLUT fields.
inline u64 tex0Value(u32 tbp, u32 tbw, u32 psm, u32 log2Size, u32 cbp = 0, u32 cld = 0) {
  return u64{tbp} | u64{tbw} << 14 | u64{psm} << 20 | u64{log2Size} << 26 | u64{log2Size} << 30 | u64{cbp} << 37 |
         u64{cld} << 61;
}
inline u64 testValue(bool zte) { return zte ? (u64{1} << 16 | u64{1} << 17) : 0; }  // ZTST always
inline u64 xyzValue(u32 x, u32 y, u32 z = 0) { return x | u64{y} << 16 | u64{z} << 32; }

// A sprite in pixels with its colour (the pipeline's salt).
inline void addSprite(RegisterStream& s, bool textured, int x0, int y0, int x1, int y1, u32 colour) {
  s.push_back({gs_reg::kPrim, static_cast<u64>(GsPrimitiveKind::kSprite) | (textured ? kPrimTme : 0)});
  s.push_back({gs_reg::kRgbaq, colour});
  s.push_back({gs_reg::kXyz2, xyzValue(static_cast<u32>(x0 * 16), static_cast<u32>(y0 * 16), 1)});
  s.push_back({gs_reg::kXyz2, xyzValue(static_cast<u32>(x1 * 16), static_cast<u32>(y1 * 16), 1)});
}

inline void addTriangle(RegisterStream& s, bool textured, const std::array<std::pair<int, int>, 3>& v, u32 colour) {
  s.push_back({gs_reg::kPrim, static_cast<u64>(GsPrimitiveKind::kTriangle) | (textured ? kPrimTme : 0)});
  s.push_back({gs_reg::kRgbaq, colour});
  for (const auto& [x, y] : v) {
    s.push_back({gs_reg::kXyz2, xyzValue(static_cast<u32>(x * 16), static_cast<u32>(y * 16), 1)});
  }
}

// The colour of a pixel of the test pipeline: the texel at (x, y) wrapped to
// the texture (through the CLUT for PSMT8), mixed with the primitive's colour.
inline u32 testColour(const Gs& gs, const GsPrimitive& prim, const GsVertex& flat, int x, int y) {
  const u32 colour = u32{flat.R} | u32{flat.G} << 8 | u32{flat.B} << 16 | u32{flat.A} << 24;
  if (!prim.tme) return colour;
  const int u = x & (prim.tw - 1);
  const int v = y & (prim.th - 1);
  u32 texel = gs.memory.read(prim.tpsm, static_cast<u16>(prim.tbp), static_cast<u16>(prim.tbw), u, v);
  if (prim.tpsm == kPsmT8) texel = prim.clut[texel & 0xFF];
  return (texel * 0x9E3779B1u) ^ colour;
}

inline void testStore(Gs* gs, const GsPrimitive& prim, const GsVertex& flat, int x, int y) {
  const u32 out = testColour(*gs, prim, flat, x, y);
  gs->memory.write(prim.fpsm, static_cast<u16>(prim.fbp), static_cast<u16>(prim.fbw), x, y, out);
  if (prim.zwrite) {
    gs->memory.write(prim.zpsm, static_cast<u16>(prim.zbp), static_cast<u16>(prim.fbw), x, y, out + 1);
  }
}

inline void testSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart*,
                     const GsVertex* flat) {
  for (int x = first; x <= last; ++x) testStore(gs, *prim, *flat, x, y);
  pixelsWritten += static_cast<u64>(last - first + 1);
}
inline void testPixel(Gs* gs, const GsPrimitive* prim, const RowAddress*, int x, u32, int, int, int, int, float,
                      float, float, int, int, u8) {
  // Points and lines go unused by the streams; the sprite's y is unknown here.
  (void)gs, (void)prim, (void)x;
}

inline const std::array<PixelFunction, pixel_key::kCount> kTestPixels = [] {
  std::array<PixelFunction, pixel_key::kCount> t{};
  t.fill(testPixel);
  return t;
}();
inline const std::array<SpanFunction, pixel_key::kCount> kTestSpans = [] {
  std::array<SpanFunction, pixel_key::kCount> t{};
  t.fill(testSpan);
  return t;
}();

// Who drew which row of which primitive (its red byte is its tag), in order;
// the rows of one tag wait while that tag is held.
struct DrawLog {
  struct Entry {
    u32 tag;
    int y;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> entries;
  u32 heldTag = 0xFFFFFFFF;

  void release() {
    {
      std::lock_guard lock(mutex);
      heldTag = 0xFFFFFFFF;
    }
    changed.notify_all();
  }
  // Blocks until some row of `tag` has started.
  void waitForTag(u32 tag) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return countLocked(tag) != 0; });
  }
  size_t count(u32 tag) {
    std::lock_guard lock(mutex);
    return countLocked(tag);
  }
  std::vector<Entry> snapshot() {
    std::lock_guard lock(mutex);
    return entries;
  }

private:
  size_t countLocked(u32 tag) const {
    size_t n = 0;
    for (const Entry& e : entries) n += e.tag == tag;
    return n;
  }
};
inline DrawLog* drawLog = nullptr;

inline void loggedSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart* start,
                       const GsVertex* flat) {
  {
    std::unique_lock lock(drawLog->mutex);
    drawLog->entries.push_back({flat->R, y, std::this_thread::get_id()});
    drawLog->changed.notify_all();
    drawLog->changed.wait(lock, [&] { return drawLog->heldTag != flat->R; });
  }
  testSpan(gs, prim, y, first, last, start, flat);
}

inline const std::array<SpanFunction, pixel_key::kCount> kLoggedSpans = [] {
  std::array<SpanFunction, pixel_key::kCount> t{};
  t.fill(loggedSpan);
  return t;
}();

inline void useLoggedPipeline(Gs& gs) {
  gs.pixelTable = &kTestPixels;
  gs.spanTable = &kLoggedSpans;
}

inline void useTestPipeline(Gs& gs) {
  gs.pixelTable = &kTestPixels;
  gs.spanTable = &kTestSpans;
}

}  // namespace testing_support
