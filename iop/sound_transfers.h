#pragma once
// The transfers between IOP RAM and the SPU2 that both ways of driving the
// sound processor share: the sound library's host functions on the IOP and
// the sound driver's RPC server for EE code. Each side keeps its own way of
// reading the arguments and its own completion (IOP callbacks).
#include "common/types.h"

class IopKernel;
class Spu2;

// Looping block-transfer modes and the status word.
constexpr u32 kBlockModeTransferMask = 3;
constexpr u32 kBlockModeStop = 2;
constexpr u32 kBlockModeLoop = 0x10;

// Copies `size` bytes between `iop` and sound RAM at `spuAddress` (wrapped
// to sound RAM), cut at the end of sound RAM; the bytes moved.
u32 transferVoiceData(Spu2& spu2, u8* iop, u32 size, u32 spuAddress, bool toIop);

// The channel plays `size` bytes from `iopAddress` in IOP RAM as a ring, its
// halves signalled from the first again.
void startLoopingTransfer(IopKernel& iop, int channel, u32 iopAddress, u32 size);

// The channel's looping transfer as the status call reports it: the half
// being played in bit 24 above the 24-bit IOP address reached; 0 when none.
u32 loopingTransferStatus(const Spu2& spu2, int channel);
