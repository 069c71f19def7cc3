#pragma once
// The sound library ("libsd") as the game's IOP sound modules call it: host
// functions standing in for its exports, working on the SPU2. Each reads its
// arguments from a0-a3 and leaves its result in v0.
class IopKernel;

// Records the library's exports with IopKernel::addHle.
void addLibsdHandlers(IopKernel& iop);

// The transfers between IOP RAM and sound RAM and their callbacks
// (iop/libsd_transfers.cpp), each a library export's host function.
namespace libsd {
void voiceTransfer(IopKernel& iop);         // export 17
void blockTransfer(IopKernel& iop);         // export 18
void voiceTransferStatus(IopKernel& iop);   // export 19
void blockTransferStatus(IopKernel& iop);   // export 20
void setTransferCallback(IopKernel& iop);   // export 21
void setTransferHandler(IopKernel& iop);    // export 26
void setIrqCallback(IopKernel& iop);        // export 22
void setIrqHandler(IopKernel& iop);         // export 27
void stopBlockTransfer(IopKernel& iop);     // export 30
}  // namespace libsd
