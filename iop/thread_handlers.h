#pragma once
// The thread library ("thbase") and the semaphore library ("thsemap") as IOP
// modules call them: host functions standing in for their exports.
class IopKernel;

// Records the libraries' exports with IopKernel::addHle.
void addThreadHandlers(IopKernel& iop);
void addSemaphoreHandlers(IopKernel& iop);
