#pragma once
// The interrupt library ("intrman"), the vblank library ("vblank") and the
// hardware-timer library ("timrman") as IOP modules call them.
class IopKernel;

// Records the libraries' exports with IopKernel::addHle.
void addInterruptHandlers(IopKernel& iop);
void addVblankHandlers(IopKernel& iop);
void addTimerHandlers(IopKernel& iop);
