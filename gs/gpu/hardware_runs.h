#pragma once
// The runs of a batch that one draw call each takes: classified primitives in
// kick order grow a run while they keep its class and, on the hardware path,
// its pipeline states, and while drawing them together cannot change what
// they read.
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gpu/hardware_class.h"

// The run being grown. GS-memory runs take every following GS-memory
// primitive (their states travel in their records). A hardware run ends
// before a primitive of other states, before one whose texture may read the
// run's pixels, and (destination copy) before one whose pixels meet the
// run's, which the copy made before the draw would not show it.
class HardwareRun {
public:
  // Starts a run with its first primitive.
  void start(const GsPrimitive& first, DrawClass drawClass);
  // Whether p of class c joins the run.
  bool takes(const GsPrimitive& p, DrawClass c) const;
  // Adds p (which takes() accepted) to the run.
  void add(const GsPrimitive& p);

  bool active() const { return active_; }
  DrawClass drawClass() const { return class_; }
  // The union of the pixel rectangles of the run's primitives.
  const PixelRect& pixels() const { return pixels_; }
  void end() { active_ = false; }

private:
  bool active_ = false;
  DrawClass class_ = DrawClass::kGsMemory;
  GsDrawState first_;
  PixelRect pixels_;
};
