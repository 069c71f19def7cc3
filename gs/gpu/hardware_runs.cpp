/*
 * A run keeps its class, the state of its first primitive and, on hardware classes, the union of
 * its pixel rectangles; takes() tests a primitive against these before add() grows them.
 */
#include "gs/gpu/hardware_runs.h"

#include "gs/gpu/primitive_rects.h"

void HardwareRun::start(const GsPrimitive& first, DrawClass drawClass) {
  active_ = true;
  class_ = drawClass;
  first_ = first;
  pixels_ = {};
  add(first);
}

bool HardwareRun::takes(const GsPrimitive& p, DrawClass c) const {
  if (!active_ || c != class_) return false;
  if (c == DrawClass::kGsMemory) return true;
  if (!sameHardwareState(first_, p)) return false;
  if (p.tme && p.texFeedback && textureOverlapsTarget(p, pixels_)) return false;
  return c != DrawClass::kDestCopy || !rectsIntersect(pixelRect(p), pixels_);
}

void HardwareRun::add(const GsPrimitive& p) {
  // GS-memory runs need no rectangle.
  if (class_ != DrawClass::kGsMemory) pixels_ = unitedRect(pixels_, pixelRect(p));
}
