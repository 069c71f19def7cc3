// RPC servers of IRX modules. A module registers a server with a handler and
// a buffer, ties it to a queue and parks a thread in the RPC loop on that
// queue. A call from the EE waits as a request until that thread is parked
// and idle; the thread then runs the handler, on its own stack below the
// loop's, and the handler's return comes back through the rpc-return
// trampoline, which parks the thread again and completes the call.
#include <utility>

#include "iop/iop_kernel.h"
#include "iop/sif.h"

namespace {

constexpr u32 kHandlerStackGap = 64;  // the handler's stack lies this far below the loop's

}  // namespace

bool IopKernel::callIopServer(u32 handle, u32 function, u32 sendSize, std::function<void(u32)> completion) {
  for (size_t i = 0; i < rpcServers.size(); ++i) {
    if (((rpcServers[i].serverData ^ handle) & Sif::kIopAddressMask) != 0) continue;
    rpcRequests.push_back({i, function, sendSize, std::move(completion)});
    serveRpc();
    return true;
  }
  return false;
}

// A queue names its thread by index; one naming no record in use, or a
// thread not idle in its loop, keeps its requests waiting.
void IopKernel::serveRpc() {
  for (auto request = rpcRequests.begin(); request != rpcRequests.end();) {
    const IopRpcServer& server = rpcServers[request->server];
    const auto queue = rpcQueues.find(server.queueData);
    const int index = queue == rpcQueues.end() ? -1 : queue->second;
    if (index < 0 || static_cast<size_t>(index) >= threads.size()) {
      ++request;
      continue;
    }
    IopThread& t = threads[static_cast<size_t>(index)];
    if (!t.used || t.state != IopThreadState::kRpcLoop || t.continuation) {
      ++request;
      continue;
    }
    t.rpcLoopContext = t.context;
    IopRegs& c = t.context;
    c.pc = server.handler;
    c.npc = server.handler + 4;
    c.gpr[IopRegs::kA0] = request->function;
    c.gpr[IopRegs::kA1] = server.buffer;
    c.gpr[IopRegs::kA2] = request->sendSize;
    c.gpr[IopRegs::kRa] = rpcReturnTrampoline;
    c.gpr[IopRegs::kSp] = t.rpcLoopContext.gpr[IopRegs::kSp] - kHandlerStackGap;
    t.continuation = std::move(request->completion);
    request = rpcRequests.erase(request);
    makeReady(index, 0);
  }
}

// The current thread leaves its handler for the point where it entered the
// RPC loop, and the call it served completes with the handler's v0.
void IopKernel::returnFromRpc() {
  if (current < 0) return;
  IopThread& t = threads[static_cast<size_t>(current)];
  const u32 answer = regs.gpr[IopRegs::kV0];
  std::function<void(u32)> done = std::exchange(t.continuation, nullptr);
  regs = t.rpcLoopContext;
  t.state = IopThreadState::kRpcLoop;
  reschedule();
  if (done) done(answer);
  serveRpc();
}

void IopKernel::forgetRpcThread(int thread) {
  std::erase_if(rpcQueues, [thread](const auto& queue) { return queue.second == thread; });
}
