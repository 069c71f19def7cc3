#include "iop/sif_handlers.h"

#include "common/format.h"
#include "iop/hle_call.h"
#include "iop/hle_table.h"
#include "iop/sif.h"

namespace {

using hle::arg;
using hle::none;
using hle::result;

constexpr u32 kQueueArgument = 24;  // the seventh argument, on the caller's stack
constexpr s32 kSifReady = 1;

void sifReady(IopKernel& k) { result(k, kSifReady); }

constexpr hle::Row kSifman[] = {{5, none}, {29, sifReady}};

// The fifth and sixth arguments, a cancel handler and its buffer, go unused.
void registerServer(IopKernel& k) {
  const IopRpcServer server{.serverId = arg(k, 1),
                            .serverData = arg(k, 0),
                            .handler = arg(k, 2),
                            .buffer = arg(k, 3),
                            .queueData = k.read32(k.regs.gpr[IopRegs::kSp] + kQueueArgument)};
  k.rpcServers.push_back(server);
  k.sif.log(text::format("iop: RPC server 0x{:08X} registered (handler 0x{:06X}, buffer 0x{:06X})", server.serverId,
                         server.handler, server.buffer));
  result(k, 0);
}

// The thread by id, kept as an index; one that names no thread leaves the
// queue's requests waiting.
void setQueueThread(IopKernel& k) {
  k.rpcQueues[arg(k, 0)] = static_cast<int>(arg(k, 1) - 1);
  result(k, 0);
}

// The thread parks for good: each request runs its handler on it and
// comes back here.
void rpcLoop(IopKernel& k) {
  if (!hle::mayBlock(k)) return;
  k.block(IopThreadState::kRpcLoop);
  k.serveRpc();
}

constexpr hle::Row kSifcmd[] = {{14, none}, {17, registerServer}, {19, setQueueThread}, {22, rpcLoop}};

}  // namespace

void addSifmanHandlers(IopKernel& iop) { hle::addRows(iop, "sifman", kSifman); }
void addSifcmdHandlers(IopKernel& iop) { hle::addRows(iop, "sifcmd", kSifcmd); }
