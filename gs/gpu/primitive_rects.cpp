#include "gs/gpu/primitive_rects.h"

#include <algorithm>

namespace {

bool intersect(const PixelRect& a, const PixelRect& b) {
  return std::max(a.x0, b.x0) <= std::min(a.x1, b.x1) && std::max(a.y0, b.y0) <= std::min(a.y1, b.y1);
}

}  // namespace

bool textureOverlapsTarget(const GsPrimitive& p, const PixelRect& rect) {
  const GsBuffer texture{p.tbp, p.tbw, p.tpsm};
  const PixelRect texels = texelRect(p);
  auto overlaps = [&](const GsBuffer& target) {
    if (target.bp != texture.bp || target.bw != texture.bw || target.psm != texture.psm)
      return pageMask(target, rect).intersects(pageMask(texture, texels));
    return intersect(rect, texels);
  };
  if (overlaps({p.fbp, p.fbw, p.fpsm})) return true;
  return p.ztest && overlaps({p.zbp, p.fbw, p.zpsm});
}
