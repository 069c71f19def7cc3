#pragma once
// How the graphics card draws a hardware run: the channels it may write, the
// passes that reproduce the GS alpha test with AFAIL, and the pages of the
// frame that the run overwrites whole and may claim without loading.
#include <array>
#include <span>

#include "gs/gpu/gs_page_geometry.h"
#include "gs/gs_primitive.h"

// What the pixel program does with the alpha test in a pass (its FastPass
// passMode), and the floor pass, which outputs 0.
enum class PassMode : u32 {
  kAll = 0,           // every sample (alpha test off, or AFAIL keep dropping failures)
  kAlphaPassing = 1,  // samples failing the alpha test dropped
  kAlphaFailing = 2,  // only samples failing it kept
  kFloor = 3,         // colour 0 under max(): negative colours become 0
};

struct HardwarePass {
  PassMode mode = PassMode::kAll;
  bool colour = true;  // colour channels written
  bool alpha = true;   // alpha written
  bool depth = true;   // depth written (when the run writes depth at all)
  friend constexpr bool operator==(const HardwarePass&, const HardwarePass&) = default;
};

// The passes of a run whose first primitive is p, the floor pass last.
struct PassPlan {
  std::array<HardwarePass, 3> passes{};
  u32 count = 0;
  std::span<const HardwarePass> list() const { return {passes.data(), count}; }
};

// The render-target channels a run may write (kGpuWrite bits), counting
// draws by whole 5-bit fields.
struct WriteMasks {
  u32 colour = 0;
  u32 alpha = 0;
};
WriteMasks hardwareWriteMasks(const GsDrawState& p, bool counting);

// The passes for p; colourWrites is whether the write masks leave colour.
PassPlan hardwarePasses(const GsDrawState& p, bool colourWrites);

// Whether a run of p's states overwrites its pixels whole, so that the pages
// its sprites tile may be claimed without loading: untextured, unblended,
// frame mask 0, and an alpha test that never drops a colour.
bool overwritesWhole(const GsDrawState& p);

// The rectangle that the pixel rectangles tile exactly: pairwise disjoint
// and, together, as large as the rectangle that spans them. Empty when they
// do not, or when the check would cost too much to settle (`rects` is sorted).
PixelRect tiledRect(std::span<PixelRect> rects);
