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
  // The current thread leaves its RPC handler: back to where it entered the
  // RPC loop, and the call it served completes with the handler's result.
  rpcReturnTrampoline = addTrampoline("rpc return", [this] {
    if (current < 0) return;
    IopThread& t = threads[static_cast<size_t>(current)];
    const u32 result = regs.gpr[IopRegs::kV0];
    std::function<void(u32)> done = std::exchange(t.continuation, nullptr);
    regs = t.rpcLoopContext;
    t.state = IopThreadState::kRpcLoop;
    reschedule();
    if (done) done(result);
  });
  interruptStack = sif.allocIop(kInterruptStackSize) + kInterruptStackTop;
  registerHle();
}

void IopKernel::addHle(const std::string& library, s32 exportNumber, std::function<void()> function) {
  hle.push_back({text::format("{}#{}", library, exportNumber), std::move(function), 0});
  hleLibraries[library][exportNumber] = static_cast<u32>(hle.size());
}

u32 IopKernel::addTrampoline(std::string name, std::function<void()> function) {
  const u32 address = sif.allocIop(kTrampolineSize);
  if (u8* block = sif.iopPtr(address, kTrampolineSize)) {
    const u32 words[2] = {kReturnInstruction, 0};
    std::memcpy(block, words, sizeof words);
  }
  hle.push_back({std::move(name), std::move(function), 0});
  hleIndex[(address & Sif::kIopAddressMask) / 4] = static_cast<u32>(hle.size());
  return address;
}

// No IRX module registers a server yet, so no request is ever queued.
void IopKernel::serveRpc() {}

bool IopKernel::callIopServer(u32, u32, u32, std::function<void(u32)>) {
  // No IRX module runs yet, so no registered server can answer.
  return false;
}

bool IopKernel::loadModule(const std::vector<u8>&, const std::string&, std::string& message) {
  message = "the IRX loader is not built yet";
  return false;
}

std::string IopKernel::symbolize(u32 address) const { return text::format("0x{:08X}", address); }
