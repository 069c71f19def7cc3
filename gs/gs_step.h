#pragma once
// A piece of deferred work on GS memory outside of drawing: a transfer, a CLUT
// load or a frame read-out.
#include <functional>

using GsStep = std::function<void()>;
