#pragma once
// The C library ("sysclib") as IRX modules call it: memory copies and
// fills, string copies, lengths and comparisons, done by the host on IOP
// memory. Strings are read as IopKernel::readString reads them (at most
// 1,024 bytes); a copy or fill whose range is not one block of IOP memory
// writes nothing.
class IopKernel;

// Records the library's exports with IopKernel::addHle.
void addSysclibHandlers(IopKernel& iop);
