/*
 * Decides whether a primitive's texture may read pixels it draws in rect, checking the frame
 * buffer and, when depth-tested, the depth buffer.
 */
#include "gs/gpu/primitive_rects.h"

bool textureOverlapsTarget(const GsPrimitive& p, const PixelRect& rect) {
  const GsBuffer texture{p.tbp, p.tbw, p.tpsm};
  const PixelRect texels = texelRect(p);
  auto overlaps = [&](const GsBuffer& target) {
    if (target.bp != texture.bp || target.bw != texture.bw || target.psm != texture.psm)
      return pageMask(target, rect).intersects(pageMask(texture, texels));
    return rectsIntersect(rect, texels);
  };
  if (overlaps({p.fbp, p.fbw, p.fpsm})) return true;
  return p.ztest && overlaps({p.zbp, p.fbw, p.zpsm});
}
