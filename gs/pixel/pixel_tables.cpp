// The pipeline instances by PixelKey. The instances are not built yet: every
// entry draws nothing, so a primitive is rasterised (set-up, coverage, spans)
// without touching GS memory.
#include "gs/gs_primitive.h"

namespace {

void drawNoPixel(Gs*, const GsPrimitive*, const RowAddress*, int, u32, int, int, int, int, float, float, float, int,
                 int, u8) {}

void drawNoSpan(Gs*, const GsPrimitive*, int, int, int, const SpanStart*, const GsVertex*) {}

template <typename F>
constexpr std::array<F, pixel_key::kCount> tableOf(F f) {
  std::array<F, pixel_key::kCount> table{};
  table.fill(f);
  return table;
}

}  // namespace

constinit const std::array<PixelFunction, pixel_key::kCount> pixelFunctions = tableOf<PixelFunction>(drawNoPixel);
constinit const std::array<SpanFunction, pixel_key::kCount> spanFunctions = tableOf<SpanFunction>(drawNoSpan);

thread_local u64 pixelsWritten = 0;
