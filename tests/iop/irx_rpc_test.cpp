// RPC servers of IRX modules, driven through SIF packets as the game's EE
// code drives them: irx-server registers server 0x00C0FFEE from a thread
// that waits one vblank before it enters the RPC loop; its handler answers
// {sum of the words sent, function, size} from its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "support/iop_program.h"
#include "support/irx_bench.h"
#include "support/process.h"

namespace {

using testing_support::IrxBench;
using testing_support::IrxFixture;
using testing_support::SifBench;
using testing_support::wordBytes;

constexpr u32 kServerId = 0x00C0FFEE;
constexpr u32 kRpcEnd = 0x80000008;
constexpr u32 kRpcCall = 0x8000000A;

struct ServerBench : IrxBench {
  IrxFixture server = IrxFixture::read("irx-server");
  bool loaded = false;

  ServerBench() { start(); }
  explicit ServerBench(const std::string& image) : IrxBench(image) {}

  void start() {
    init();
    loaded = load(server, "host:server.irx");
    advance();  // the server thread registers, then waits for a vblank
  }
  u32 at(const std::string& symbol) const { return server.offset(symbol) == 0 ? 0 : k.modules.at(0).base + server.offset(symbol); }
  std::vector<u32> notes() { return trace(at("trace")); }
  // Vblank, then the thread enters its loop.
  void enterLoop() {
    sif.vblank();
    advance();
  }
  // A call of the module's server, its data sent to the server's buffer.
  void callServer(u32 handle, u32 function, const std::vector<u32>& words, u32 answerAddress = kAnswer) {
    call(handle, function, words.empty() ? std::vector<uint8_t>{} : wordBytes(words), 12, answerAddress,
         at("server_buffer"));
  }
  // The command the next packet delivered to the EE answers; 0 when none came.
  u32 nextEnd() {
    const std::vector<u32> packet = receive();
    if ((packet[0] & 0xFF) == 0) return 0;
    mem.write<uint8_t>(kReceive, 0);
    return packet[8];
  }
  int serverThread() const {
    for (size_t i = 0; i < k.threads.size(); ++i) {
      if (k.threads[i].used && k.threads[i].state == IopThreadState::kRpcLoop) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST(IrxRpc, TheBindAnswersTheServersRecordAndBuffer) {
  ServerBench b;
  ASSERT_TRUE(b.loaded) << b.message;
  ASSERT_EQ(b.k.rpcServers.size(), 1u);
  const IopRpcServer& s = b.k.rpcServers[0];
  EXPECT_EQ(s.serverData, b.at("server_data"));
  EXPECT_EQ(s.buffer, b.at("server_buffer"));
  EXPECT_EQ(s.queueData, b.at("queue_data")) << "the seventh argument, from the stack";
  const std::vector<std::string> log = b.log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      text::format("iop: RPC server 0x00C0FFEE registered (handler 0x{:06X}, buffer 0x{:06X})", s.handler,
                                   s.buffer)),
            log.end());
  b.bind(kServerId);
  const std::vector<u32> end = b.take();
  EXPECT_EQ(end[2], kRpcEnd);
  EXPECT_EQ(std::vector<u32>(end.begin() + 9, end.begin() + 12), (std::vector<u32>{s.serverData, s.buffer, s.buffer}));
  EXPECT_EQ(b.log().back(), "RPC_BIND 0x00C0FFEE (IOP module)");
}

// The handler sees function, buffer and size; its v0 is where the answer is.
TEST(IrxRpc, ACallBeforeTheLoopIsServedOnceTheThreadEntersIt) {
  ServerBench b;
  const u32 handle = b.bound(kServerId);
  b.callServer(handle, 7, {1, 2, 3, 4});
  EXPECT_EQ(b.log().back(), text::format("RPC_CALL IOP server 0x{:06X} fn 0x7 send 16 recv 12", handle));
  b.advance();
  EXPECT_EQ(b.nextEnd(), 0u) << "the thread is not in its loop yet";
  EXPECT_EQ(b.k.rpcRequests.size(), 1u);
  EXPECT_TRUE(b.notes().empty());
  b.enterLoop();
  EXPECT_EQ(b.notes(), (std::vector<u32>{0x100, 7, b.at("server_buffer")}));
  EXPECT_EQ(b.nextEnd(), kRpcCall);
  EXPECT_EQ(b.readEeWords(b.kAnswer, 3), (std::vector<u32>{10, 7, 16}));
  EXPECT_TRUE(b.k.rpcRequests.empty());
  EXPECT_GE(b.serverThread(), 0) << "back in its loop";
}

// The second call waits until the first handler returns, then runs on the
// same thread in the same update.
TEST(IrxRpc, TwoCallsInARowRunInOrder) {
  ServerBench b;
  b.enterLoop();
  const int thread = b.serverThread();
  ASSERT_GE(thread, 0);
  const u32 handle = b.bound(kServerId);
  b.callServer(handle, 1, {5});
  b.callServer(handle, 2, {}, SifBench::kAnswer + 0x100);
  EXPECT_EQ(b.k.rpcRequests.size(), 1u) << "the second waits for the thread";
  b.advance();
  EXPECT_EQ(b.nextEnd(), kRpcCall);
  EXPECT_EQ(b.nextEnd(), kRpcCall) << "both calls were served in one update";
  const u32 buffer = b.at("server_buffer");
  EXPECT_EQ(b.notes(), (std::vector<u32>{0x100, 1, buffer, 2, buffer}));
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer, 3), (std::vector<u32>{5, 1, 4}));
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer + 0x100, 3), (std::vector<u32>{0, 2, 0}));
  EXPECT_EQ(b.serverThread(), thread);
}

TEST(IrxRpc, AHandleEqualInItsLow21BitsReachesTheServer) {
  ServerBench b;
  b.enterLoop();
  const u32 handle = b.bound(kServerId);
  b.callServer(handle | 0xBFE00000, 9, {40, 2});
  b.advance();
  EXPECT_EQ(b.nextEnd(), kRpcCall);
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer, 3), (std::vector<u32>{42, 9, 8}));
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
}

// A queue whose thread id names no thread in use keeps its calls waiting
// (id 0 would be index -1); so does one whose thread was deleted.
TEST(IrxRpc, AQueueWithoutItsThreadKeepsItsCallsWaiting) {
  for (const u32 id : {0u, 99u}) {
    ServerBench b;
    b.enterLoop();
    const int thread = b.serverThread();
    const u32 queue = b.at("queue_data");
    testing_support::callExport(b.k, "sifcmd", 19, {queue, id});
    const u32 handle = b.bound(kServerId);
    b.callServer(handle, 3, {1});
    for (int i = 0; i < 4; ++i) b.advance();
    EXPECT_EQ(b.nextEnd(), 0u) << id;
    EXPECT_EQ(b.k.rpcRequests.size(), 1u) << id;
    EXPECT_TRUE(b.k.error.empty()) << id;
    testing_support::callExport(b.k, "sifcmd", 19, {queue, static_cast<u32>(thread) + 1});
    b.advance();
    EXPECT_EQ(b.nextEnd(), kRpcCall) << id << ": served once the queue has its thread";
  }
  ServerBench b;
  b.enterLoop();
  const int thread = b.serverThread();
  testing_support::callExport(b.k, "thbase", 5, {static_cast<u32>(thread) + 1});
  EXPECT_TRUE(b.k.rpcQueues.empty()) << "the deleted thread serves no queue";
  b.callServer(b.bound(kServerId), 3, {1});
  b.advance();
  EXPECT_EQ(b.nextEnd(), 0u);
  EXPECT_EQ(b.k.rpcRequests.size(), 1u);
}

// The module-load server loads a sound module from the disc, starts it and
// answers the next made-up id; the module's server then answers the EE.
TEST(IrxRpc, ASoundModuleFromTheDiscServesTheEe) {
  ServerBench b(testing_support::fixture("irx-modules.iso").string());
  b.init();
  const u32 loadfile = b.bound(0x80000006);
  auto load = [&](const std::string& path) {
    std::vector<uint8_t> args(8, 0);
    args.insert(args.end(), path.begin(), path.end());
    args.push_back(0);
    b.call(loadfile, 0, args, 8);
    b.take();
    return b.readEeWords(SifBench::kAnswer, 2);
  };
  EXPECT_EQ(load("cdrom0:\\MODSD.IRX;1"), (std::vector<u32>{32, 0}));
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << b.cpu.stopDetail;
  ASSERT_EQ(b.k.modules.size(), 1u);
  const u32 base = b.k.modules[0].base;
  const std::vector<std::string> log = b.log();
  const std::string loaded = text::format("iop: cdrom0:\\MODSD.IRX;1 loaded at 0x{:06X} (start returned 0, ", base);
  EXPECT_NE(std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(loaded); }), log.end());
  EXPECT_EQ(log.back(), "loadModule \"cdrom0:\\MODSD.IRX;1\" -> id 32");
  EXPECT_EQ(load("cdrom0:\\SOUND\\LIBSMF2.IRX;1"), (std::vector<u32>{33, 0}));
  ASSERT_EQ(b.k.modules.size(), 2u);
  EXPECT_EQ(b.k.modules[1].name, "LIBSMF2.IRX");
  EXPECT_TRUE(b.k.irxLibraries.contains("modlib"));

  b.advance();
  b.enterLoop();
  b.callServer(b.bound(kServerId), 4, {100, 20, 3});
  b.advance();
  EXPECT_EQ(b.nextEnd(), kRpcCall);
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer, 3), (std::vector<u32>{123, 4, 12}));
  EXPECT_EQ(b.k.symbolize(b.k.rpcServers.at(0).handler).substr(0, 12), "MODSD.IRX+0x");
}

}  // namespace
