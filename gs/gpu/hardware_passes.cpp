#include "gs/gpu/hardware_passes.h"

#include <algorithm>
#include <vector>

#include "gs/gpu/hardware_blend.h"
#include "gs/gs_draw_registers.h"
#include "platform/gpu_device.h"

namespace {

constexpr u32 kRgbMask = 0x00FFFFFF;
constexpr u32 kAlphaWritten = 0x1000000;  // a frame mask below this writes alpha

// The 5-bit fields of a 16-bit frame in a frame mask, by render-target channel.
struct CountField {
  u32 maskBits;
  u32 channel;
};
constexpr CountField kCountFields[] = {
    {0x000000F8, kGpuWriteRed}, {0x0000F800, kGpuWriteGreen}, {0x00F80000, kGpuWriteBlue}, {0x80000000, kGpuWriteAlpha}};

// Rectangles whose tiling check compares more pairs than this at once claim nothing.
constexpr size_t kMostOpenRects = 256;

s64 area(const PixelRect& r) { return s64{r.x1 - r.x0 + 1} * (r.y1 - r.y0 + 1); }

}  // namespace

WriteMasks hardwareWriteMasks(const GsDrawState& p, bool counting) {
  WriteMasks m;
  if (counting) {
    for (const CountField& f : kCountFields)
      if ((p.fbmsk & f.maskBits) == 0) (f.channel == kGpuWriteAlpha ? m.alpha : m.colour) |= f.channel;
    return m;
  }
  if ((p.fbmsk & kRgbMask) == 0) m.colour = kGpuWriteRed | kGpuWriteGreen | kGpuWriteBlue;
  if (p.fbmsk < kAlphaWritten && p.fpsm != kPsmCt24) m.alpha = kGpuWriteAlpha;
  return m;
}

PassPlan hardwarePasses(const GsDrawState& p, bool colourWrites) {
  PassPlan plan;
  auto add = [&plan](HardwarePass pass) { plan.passes[plan.count++] = pass; };
  const bool testing = p.ate && p.atst != Test::kAtstAlways;
  if (testing && p.afail != Test::kAfailKeep) {
    // Passing samples with every write, then failing ones with what AFAIL keeps.
    if (p.atst != Test::kAtstNever) add({PassMode::kAlphaPassing, true, true, true});
    add({PassMode::kAlphaFailing, p.afail != Test::kAfailZbOnly, p.afail == Test::kAfailFbOnly,
         p.afail == Test::kAfailZbOnly});
  } else if (!(testing && p.atst == Test::kAtstNever)) {
    add({PassMode::kAll, true, true, true});
  }
  if (needsFloorPass(p, colourWrites)) add({PassMode::kFloor, true, false, false});
  return plan;
}

bool overwritesWhole(const GsDrawState& p) {
  if (p.tme || p.blend || p.fbmsk != 0) return false;
  if (!p.ate || p.atst == Test::kAtstAlways) return true;
  return p.atst == Test::kAtstNever && p.afail == Test::kAfailFbOnly;
}

// Sorted by top edge, each rectangle is compared with those still open above
// it (whose bottom edge it has not passed): tiles of a row or two.
PixelRect tiledRect(std::span<PixelRect> rects) {
  PixelRect span;
  s64 sum = 0;
  for (const PixelRect& r : rects) {
    if (r.empty()) return {};
    span = unitedRect(span, r);
    sum += area(r);
  }
  if (span.empty() || sum != area(span)) return {};
  std::sort(rects.begin(), rects.end(),
            [](const PixelRect& a, const PixelRect& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
  std::vector<PixelRect> open;
  for (const PixelRect& r : rects) {
    std::erase_if(open, [&r](const PixelRect& o) { return o.y1 < r.y0; });
    for (const PixelRect& o : open)
      if (rectsIntersect(o, r)) return {};
    if (open.size() >= kMostOpenRects) return {};
    open.push_back(r);
  }
  return span;
}
