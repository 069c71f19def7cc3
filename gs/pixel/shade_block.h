#pragma once
// The 8-pixel kernel of the span function: the pipeline of key K on up to 8
// adjacent pixels of one row at once, one pixel per lane. True when the group
// is done (drawn, or nothing left to draw); false when it declined the group
// before writing anything, and the span function then draws those pixels with
// its scalar pipeline. Defined in shade_block_kernel.h, for the units that
// compile the span function's instances.
#include "gs/gs_primitive.h"
#include "gs/pixel/pixel_block.h"

// x: the column of lane 0; count: the pixels of the group, 1..8.
using ShadeBlockFunction = bool (*)(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, int count,
                                    const PixelBlock* block, const GsVertex* flat);

template <PixelKey K>
bool shadeBlock(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, int count, const PixelBlock* block,
                const GsVertex* flat);
