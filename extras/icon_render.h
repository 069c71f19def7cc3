#pragma once
// A small software rasteriser that draws the icon model lit and textured.
#include <span>

#include "common/types.h"
#include "extras/icon_image.h"
#include "extras/icon_model.h"

inline constexpr int kIconRenderSize = 1024;

enum class IconFraming {
  kWhole,  // the whole model, centred
  kClose,  // the top of the model (y grows downwards), for the small sizes
};

// A kIconRenderSize square picture of the triangles in order, nearer z winning
// (the first triangle on a tie), both windings drawn. A framing with no size
// (a model flat in y for the close framing, a single point) leaves it
// transparent, and so do fewer than kIconTexels texels.
IconImage renderIcon(std::span<const IconVertex> vertices, std::span<const u16> texels, IconFraming framing);
