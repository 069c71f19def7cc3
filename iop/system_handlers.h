#pragma once
// The memory ("sysmem"), module ("loadcore") and console ("stdio")
// libraries as IRX modules call them: host functions standing in for their
// exports. IOP memory comes from the link's allocator and is never given
// back; console text goes to the SIF log.
class IopKernel;

// Records the libraries' exports with IopKernel::addHle.
void addSysmemHandlers(IopKernel& iop);
void addLoadcoreHandlers(IopKernel& iop);
void addStdioHandlers(IopKernel& iop);
