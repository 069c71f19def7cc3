#pragma once
// The registry of compiled VU blocks as every unit sees it: a generation
// count that moves whenever blocks are added, so that each unit drops the
// blocks it has looked up before its next run.
#include <atomic>

#include "common/types.h"

// Raised by one each time compiled blocks are added; 0 at start.
VELMIRE_EXPORT extern std::atomic<int> vuBlockGeneration;
