// The GS-memory pixel program's host twin at render scale 2, for the draws
// of the tests at that scale (every unit of shader text has its own scale).
#define SCALE 2
#include "gs/gpu/shading_twin.h"

void drawSampleAtScale2(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }
