#pragma once
// A sprite that draws from its own frame buffer: the GS draws it row by row,
// left to right, so it is safe to draw from a copy made before the draw only
// when no pixel reads a texel that an earlier pixel of the sprite wrote.
#include "gs/gs_primitive.h"

bool selfCopySafe(const GsPrimitive& p);
