/*
 * Builds the IOP kernel and the tables binding host functions into IOP code. The constructor
 * points the SPU2 at IOP RAM and creates three trampolines. It then sets the interrupt stack
 * pointer and registers every library's host functions. Entry ids are positions in `hle` plus one,
 * so 0 in `hleIndex` means no binding.
 */
#include "iop/iop_kernel.h"

#include <cstring>
#include <utility>

#include "common/format.h"
#include "iop/sif.h"
#include "iop/spu2.h"

IopKernel::IopKernel(Sif& owner, std::vector<u8>& iopRam, Spu2& sound) : ram(iopRam), sif(owner), spu2(sound) {
  spu2.iopRam = &ram;
  threadExitTrampoline = addTrampoline("thread exit", [this] { block(IopThreadState::kDormant); });
  callbackReturnTrampoline = addTrampoline("callback return", [this] {
    handlerReturned = true;
    leaveRun = true;
  });
  rpcReturnTrampoline = addTrampoline("rpc return", [this] { returnFromRpc(); });
  interruptStack = sif.allocIop(kInterruptStackSize) + kInterruptStackTop;
  registerHle();
}

void IopKernel::addHle(const std::string& library, s32 exportNumber, std::function<void()> function) {
  hle.push_back({text::format("{}#{}", library, exportNumber), std::move(function), 0});
  // A second registration for the same export repoints the map, but the earlier entry stays in
  // `hle`.
  hleLibraries[library][exportNumber] = static_cast<u32>(hle.size());
}

u32 IopKernel::addTrampoline(std::string name, std::function<void()> function) {
  const u32 address = sif.allocIop(kTrampolineSize);
  if (u8* block = sif.iopPtr(address, kTrampolineSize)) {
    const u32 words[2] = {kReturnInstruction, 0};
    std::memcpy(block, words, sizeof words);
  }
  hle.push_back({std::move(name), std::move(function), 0});
  // Only the trampoline's first word, its return, is bound. Address 0x1000 maps to index 0x400.
  hleIndex[(address & Sif::kIopAddressMask) / 4] = static_cast<u32>(hle.size());
  return address;
}

