#pragma once
// A pixel's colour between the pipeline's stages.
#include "common/types.h"

// R, G, B, A as signed values, each 0..255 whenever a stage hands it on; only
// the blend may leave R, G, B outside that range, until COLCLAMP.
struct SourceColour {
  s32 R, G, B, A;

  bool operator==(const SourceColour&) const = default;
};
