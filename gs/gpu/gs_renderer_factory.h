#pragma once
// Which graphics-card renderer the GS asks for: the decision is the console's,
// the platform only gives its graphics device.
#include <memory>

#include "platform/gs_renderer.h"

// The graphics-card renderer over the platform's graphics device, not yet
// initialised; where the platform has no device, one whose init says so.
std::unique_ptr<GsRenderer> makeGsRenderer();
