// Compiled VU blocks. No recompiled-code library offers any yet, so every
// lookup misses and every program is interpreted.
#include "ee/vu_blocks.h"

#include "ee/vu.h"

std::atomic<int> vuBlockGeneration{0};

VuBlockFn VuMicro::findBlock(uint32_t) { return nullptr; }
