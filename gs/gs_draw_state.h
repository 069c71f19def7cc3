#pragma once
// Decoding the draw state of a primitive from the GS registers in force: the
// fields the rasterisers and the pixel pipeline read, the hazard flags from the
// block ranges of texture, frame and depth buffer, and the pipeline instances
// chosen by the PixelKey.
#include "gs/gs_draw_registers.h"
#include "gs/gs_primitive.h"

#include "gs/gs_block_range.h"

// The blocks a primitive may touch: its texture, and its frame and depth
// buffer under the scissor.
struct GsDrawRanges {
  BlockRange texture = 0;
  BlockRange frame = 0;
  BlockRange depth = 0;
};

// Everything but the CLUT, which the kick adds; the ranges in `ranges` when given.
GsDrawState decodeDrawState(PrimAttributes attributes, const GsContext& context, const GsGeneralRegisters& general,
                            bool textureFilter, GsDrawRanges* ranges = nullptr);
