#pragma once
// The shader library compiled for the host: the same text the graphics card
// runs, over the prelude's views (bind GS memory with shader::bindGsMemory,
// choose the layer with shader::gLayer). Its functions are the reference
// that the tests of the graphics-card programs compare with. A program's own
// text joins it the same way (twin_text_begin.h).
//
// The host writes like the programs with WRITABLE.
#ifndef WRITABLE
#define WRITABLE
#endif

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/library.hlsl"
#include "gs/gpu/twin_text_end.h"
