// The pipeline instances by PixelKey. The tables are constant-initialised: the
// compiler fills them with the instances' addresses, so they are complete
// before any code runs and no static initialiser of this library can be left
// out by the linker.
#include <utility>

#include "gs/pixel/draw_pixel.h"
#include "gs/pixel/draw_span.h"

namespace {

// FST means nothing without a texture: a key with FST set and TME clear takes
// the instance of the same key without FST.
constexpr PixelKey instanceKey(PixelKey key) {
  return (key & (pixel_key::kTme | pixel_key::kFst)) == pixel_key::kFst ? key - pixel_key::kFst : key;
}

// Entry K holds the instance of instanceKey(K).
template <typename F, typename Instance>
constexpr std::array<F, pixel_key::kCount> tableOf(Instance instance) {
  return [&]<PixelKey... K>(std::integer_sequence<PixelKey, K...>) {
    return std::array<F, pixel_key::kCount>{instance.template operator()<instanceKey(K)>()...};
  }(std::make_integer_sequence<PixelKey, pixel_key::kCount>{});
}

constexpr std::array<PixelFunction, pixel_key::kCount> initPixelFunctions() {
  return tableOf<PixelFunction>([]<PixelKey K>() { return &drawPixel<K>; });
}

constexpr std::array<SpanFunction, pixel_key::kCount> initSpanFunctions() {
  return tableOf<SpanFunction>([]<PixelKey K>() { return &drawSpan<K>; });
}

}  // namespace

constinit const std::array<PixelFunction, pixel_key::kCount> pixelFunctions = initPixelFunctions();
constinit const std::array<SpanFunction, pixel_key::kCount> spanFunctions = initSpanFunctions();

thread_local u64 pixelsWritten = 0;
