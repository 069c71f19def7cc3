#pragma once
// The sound library ("libsd") as the game's IOP sound modules call it: host
// functions standing in for its exports, working on the SPU2. Each reads its
// arguments from a0-a3 and leaves its result in v0.
class IopKernel;

// Records the library's exports with IopKernel::addHle.
void addLibsdHandlers(IopKernel& iop);
