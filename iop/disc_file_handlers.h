#pragma once
// The file library ("ioman") and the disc library ("cdvdman") as the game's
// IOP sound modules call them: read-only files of the disc image through a
// small descriptor table, whole-sector reads, the file search that fills a
// module's file record, and fixed answers for the drive's state. The image
// is the one the SIF link holds.
class IopKernel;

// Records each library's exports with IopKernel::addHle.
void addIomanHandlers(IopKernel& iop);
void addCdvdmanHandlers(IopKernel& iop);
