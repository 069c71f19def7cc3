#pragma once
// Decoding the draw state of a primitive from the GS registers in force: the
// fields the rasterisers and the pixel pipeline read, the hazard flags from the
// block ranges of texture, frame and depth buffer, and the pipeline instances
// chosen by the PixelKey.
#include "gs/gs_draw_registers.h"
#include "gs/gs_primitive.h"

// Everything but the CLUT, which the kick adds.
GsDrawState decodeDrawState(PrimAttributes attributes, const GsContext& context, const GsGeneralRegisters& general,
                            bool textureFilter);
