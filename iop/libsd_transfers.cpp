// The sound library's transfers: voice data moved at once between IOP RAM
// and sound RAM, looping block transfers the SPU2 plays from IOP RAM, and the
// callbacks that signal them.
#include "iop/iop_kernel.h"
#include "iop/libsd_handlers.h"
#include "iop/sound_transfers.h"
#include "iop/spu2.h"

namespace {

constexpr u32 kModeDirectionMask = 3, kModeToIop = 1;  // voice transfer: sound RAM -> IOP RAM
constexpr u32 kFifthArgument = 16;                     // from sp
constexpr u32 kTransferDone = 1;                       // every voice transfer completes at once

u32& reg(IopKernel& iop, int index) { return iop.regs.gpr[static_cast<size_t>(index)]; }
int channelOf(u32 word) { return static_cast<int>(word & 1); }

void setTransferCallback(IopKernel& iop, u32 channel, u32 handler, u32 argument) {
  const size_t c = static_cast<size_t>(channelOf(channel));
  iop.transferHandler[c] = handler;
  iop.transferArg[c] = argument;
  iop.transferGp[c] = reg(iop, IopRegs::kGp);
  reg(iop, IopRegs::kV0) = 0;
}

// The callback form is called with 0, the handler form with the IRQ bits.
void setIrqCallback(IopKernel& iop, u32 handler, u32 argument, bool callbackForm) {
  iop.spuIrqHandler = handler;
  iop.spuIrqGp = reg(iop, IopRegs::kGp);
  iop.spuIrqArg = argument;
  iop.spuIrqCallbackForm = callbackForm;
  reg(iop, IopRegs::kV0) = 0;
}

}  // namespace

namespace libsd {

// a0 channel, a1 mode, a2 IOP address, a3 sound-RAM address, the size on the
// stack; v0 the bytes moved. The callback is queued whether or not anything
// moved.
void voiceTransfer(IopKernel& iop) {
  const int channel = channelOf(reg(iop, IopRegs::kA0));
  const u32 mode = reg(iop, IopRegs::kA1);
  const u32 size = iop.read32(reg(iop, IopRegs::kSp) + kFifthArgument);
  u32 moved = 0;
  if (u8* bytes = iop.hostBlock(reg(iop, IopRegs::kA2), size)) {
    const bool toIop = (mode & kModeDirectionMask) == kModeToIop;
    moved = transferVoiceData(iop.spu2, bytes, size, reg(iop, IopRegs::kA3), toIop);
  }
  iop.queueTransferCallback(channel);
  reg(iop, IopRegs::kV0) = moved;
}

// a0 channel, a1 mode, a2 IOP address, a3 the ring's size in bytes. A
// one-shot transfer moves nothing and completes at once.
void blockTransfer(IopKernel& iop) {
  const int channel = channelOf(reg(iop, IopRegs::kA0));
  const u32 mode = reg(iop, IopRegs::kA1);
  if ((mode & kBlockModeTransferMask) == kBlockModeStop) {
    iop.spu2.streams[static_cast<size_t>(channel)].active = false;
  } else if ((mode & kBlockModeLoop) != 0) {
    startLoopingTransfer(iop, channel, reg(iop, IopRegs::kA2), reg(iop, IopRegs::kA3));
  } else {
    iop.queueTransferCallback(channel);
  }
  reg(iop, IopRegs::kV0) = 0;
}

void voiceTransferStatus(IopKernel& iop) { reg(iop, IopRegs::kV0) = kTransferDone; }

void blockTransferStatus(IopKernel& iop) {
  reg(iop, IopRegs::kV0) = loopingTransferStatus(iop.spu2, channelOf(reg(iop, IopRegs::kA0)));
}

// a0 channel, a1 the callback; its argument is 0.
void setTransferCallback(IopKernel& iop) {
  ::setTransferCallback(iop, reg(iop, IopRegs::kA0), reg(iop, IopRegs::kA1), 0);
}

// a0 channel, a1 the handler, a2 its argument.
void setTransferHandler(IopKernel& iop) {
  ::setTransferCallback(iop, reg(iop, IopRegs::kA0), reg(iop, IopRegs::kA1), reg(iop, IopRegs::kA2));
}

void setIrqCallback(IopKernel& iop) { ::setIrqCallback(iop, reg(iop, IopRegs::kA0), 0, true); }

void setIrqHandler(IopKernel& iop) {
  ::setIrqCallback(iop, reg(iop, IopRegs::kA0), reg(iop, IopRegs::kA1), false);
}

void stopBlockTransfer(IopKernel& iop) {
  iop.spu2.streams[static_cast<size_t>(channelOf(reg(iop, IopRegs::kA0)))].active = false;
  reg(iop, IopRegs::kV0) = 0;
}

}  // namespace libsd
