#include "iop/iop_kernel.h"

#include <cstring>
#include <utility>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/libsd_handlers.h"
#include "iop/sif.h"
#include "iop/spu2.h"

IopKernel::IopKernel(Sif& owner, std::vector<u8>& iopRam, Spu2& sound) : ram(iopRam), sif(owner), spu2(sound) {
  spu2.iopRam = &ram;
  threadExitTrampoline = addTrampoline("thread exit", [this] {
    if (current < 0) return;
    threads[static_cast<size_t>(current)].state = IopThreadState::kDormant;
    reschedule();
  });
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
  addLibsdHandlers(*this);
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

void IopKernel::update() {
  const u64 now = sif.cpu.mem.timers.cycles;
  if (now < lastUpdate + kMinStep) return;
  const u64 delta = now - lastUpdate;
  lastUpdate = now;
  if (!error.empty()) return;  // a stopped IOP neither mixes nor runs

  sampleRemainder += delta;
  spu2.mix(sampleRemainder / kCyclesPerSample);
  sampleRemainder %= kCyclesPerSample;

  if (!error.empty()) {
    sif.cpu.halt(StopReason::kUnimplemented,
                 text::format("{} [IOP pc {}, ra {}]", error, symbolize(regs.pc), symbolize(regs.gpr[IopRegs::kRa])));
  }
}

void IopKernel::wakeVblankWaiters() {
  for (size_t i = 0; i < threads.size(); ++i) {
    if (threads[i].used && threads[i].state == IopThreadState::kVblank) makeReady(static_cast<int>(i), 0);
  }
}

void IopKernel::makeReady(int thread, u32 result) {
  IopThread& t = threads[static_cast<size_t>(thread)];
  t.state = IopThreadState::kReady;
  t.readyStamp = ++readyStamp;
  (thread == current ? regs : t.context).gpr[IopRegs::kV0] = result;
  reschedule();
}

int IopKernel::pickThread() const {
  int best = -1;
  for (size_t i = 0; i < threads.size(); ++i) {
    const IopThread& t = threads[i];
    if (!t.used || t.state != IopThreadState::kReady) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const IopThread& b = threads[static_cast<size_t>(best)];
    const bool better = t.priority != b.priority ? t.priority < b.priority
                        : static_cast<int>(i) == current ? true
                        : best == current ? false
                                          : t.readyStamp < b.readyStamp;
    if (better) best = static_cast<int>(i);
  }
  return best;
}

void IopKernel::reschedule() {
  if (inInterrupt) return;
  const int next = pickThread();
  if (next == current) return;
  if (current >= 0) threads[static_cast<size_t>(current)].context = regs;
  current = next;
  if (next >= 0) regs = threads[static_cast<size_t>(next)].context;
  leaveRun = true;
}

bool IopKernel::callIopServer(u32, u32, u32, std::function<void(u32)>) {
  // No IRX module runs yet, so no registered server can answer.
  return false;
}

bool IopKernel::loadModule(const std::vector<u8>&, const std::string&, std::string& message) {
  message = "the IRX loader is not built yet";
  return false;
}

std::string IopKernel::symbolize(u32 address) const { return text::format("0x{:08X}", address); }
