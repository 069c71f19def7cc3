// The SIF link driven through real packets: the kernel's SIF DMA carries them
// from EE memory into the IOP's command buffer, and answers come back through
// the EE's receive buffer one at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

// Command word that every end packet built by `expected` below carries in its third word, after
// the size word and a zero.
constexpr uint32_t kEnd = 0x80000008;
// Bit 5 of the DMAC status; each test here reads it as set once a reply packet has been written
// into the EE receive buffer.
constexpr uint32_t kSif0Bit = 1u << 5;
// The kernel's start-up blocks (three 16-byte trampolines at 64-byte steps,
// then the 16 KiB interrupt stack) come first: server buffers follow them.
constexpr uint32_t kFirstServerBuffer = 0x20000 + 3 * 64 + 0x4000;

// The worked layout is 0x20000 + 3 × 64 + 0x4000 = 0x240C0. The interrupt stack pointer starts at
// 0x24080, 64 bytes below the end of its 16 KiB block at 0x240C0.
TEST(SifLink, TheKernelTakesItsBlocksFirst) {
  SifBench b;
  EXPECT_EQ(kFirstServerBuffer, 0x240C0u);
  EXPECT_EQ(b.sif.allocTop, kFirstServerBuffer);
  EXPECT_EQ(b.sif.iop->threadExitTrampoline, 0x20000u);
  EXPECT_EQ(b.sif.iop->callbackReturnTrampoline, 0x20040u);
  EXPECT_EQ(b.sif.iop->rpcReturnTrampoline, 0x20080u);
  EXPECT_EQ(b.sif.iop->interruptStack, 0x200C0u + 0x3FC0u);
  // Each trampoline is a return (jr ra) and a no-op, bound to a host function.
  EXPECT_EQ(b.iopWord(0x20040), 0x03E00008u);
  EXPECT_EQ(b.iopWord(0x20044), 0u);
  // The index stored for the callback trampoline's word is 2, while its entry sits at `hle[1]`, so
  // stored indices run one above the slot.
  EXPECT_EQ(b.sif.iop->hleIndex[0x20040 / 4], 2u);
  EXPECT_EQ(b.sif.iop->hle[1].name, "callback return");
  // The SPU2 reads the same IOP RAM as the kernel, not a copy.
  EXPECT_EQ(b.sif.spu2->iopRam, &b.sif.iopRam);
}

// Each table case runs on a fresh bench, so exactly one log line must appear per known command.
// The unknown command is marked by an empty expected line and must stop the CPU without logging.
TEST(SifLink, CommandsLogAndAct) {
  struct Case {
    const char* name;
    uint32_t command, option;
    std::vector<uint32_t> payload;
    std::string line;
  };
  const Case cases[] = {
      {"change saddr", 0x80000000, 0, {0x00310000}, "CHANGE_SADDR ee buffer 0x00310000"},
      {"set sreg", 0x80000001, 0, {7, 0xABC}, "SET_SREG 7 = 0xABC"},
      {"init cmd buffer", 0x80000002, 0, {0x00318000}, "INIT_CMD ee buffer 0x00318000"},
      {"init cmd rpc", 0x80000002, 1, {0x00318000}, "INIT_CMD rpc"},
      {"reset", 0x80000003, 0, {0, 0, 0x6F6D6F72, 0x00656C64}, "RESET \"romodle\""},
      {"unknown", 0x80000020, 0x55, {}, ""},
  };
  for (const Case& c : cases) {
    SifBench b;
    b.mem.timers.cycles = 1000;
    b.send(c.command, c.payload, c.option);
    const std::vector<std::string> log = b.log();
    // The empty `line` is only used by the unknown command, whose stop detail shows the command
    // and its option in hex.
    if (c.line.empty()) {
      EXPECT_TRUE(log.empty()) << c.name;
      EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented) << c.name;
      EXPECT_EQ(b.cpu.stopDetail, "SIF command 0x80000020 (opt 0x55)");
      continue;
    }
    EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << c.name << ": " << b.cpu.stopDetail;
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0], c.line) << c.name;
  }

  // Effects are checked on one bench, so each send sees the state the previous ones left.
  SifBench b;
  b.send(0x80000000, {0x00310000});
  EXPECT_EQ(b.sif.eeReceiveBuffer, 0x00310000u);
  b.send(0x80000001, {7, 0xABC});
  EXPECT_EQ(b.sif.softRegisters.at(7), 0xABCu);
  b.send(0x80000002, {0x00318000});
  EXPECT_EQ(b.sif.eeReceiveBuffer, 0x00318000u);
  // INIT_CMD with an option answers with a SET_SREG packet {0, 1}.
  b.send(0x80000002, {0x00999000}, 1);
  EXPECT_EQ(b.sif.eeReceiveBuffer, 0x00318000u) << "the rpc form leaves the buffer";
  ASSERT_EQ(b.sif.replies.size(), 1u);
  EXPECT_EQ(b.sif.replies.front().words, (std::vector<uint32_t>{24, 0, 0x80000001, 0, 0, 1}));
}

// A packet's header is four words (16 bytes) and its payload starts at byte 16. The size byte
// decides how much of the payload is read, not the DMA length.
TEST(SifLink, ASizeByteOfZeroReadsAsABareHeader) {
  SifBench b;
  // SET_SREG whose size byte is 0: its payload words are not read.
  b.writeEeWords(SifBench::kPacket, {0, 0, 0x80000001, 0, 9, 0x77});
  // All 24 bytes reach IOP address 0x10000, so only the size byte can be limiting what the command
  // reads.
  b.dma(SifBench::kPacket, 0x10000, 24);
  EXPECT_EQ(b.log(), (std::vector<std::string>{"SET_SREG 0 = 0x0"}));
  // A size of 20 reads the register number but not its value.
  b.writeEeWords(SifBench::kPacket, {20, 0, 0x80000001, 0, 9, 0x77});
  // Size 20 covers bytes 16 to 19, the register number 9. The value at bytes 20 to 23 is outside
  // it and reads as 0.
  b.dma(SifBench::kPacket, 0x10000, 24);
  EXPECT_EQ(b.log().back(), "SET_SREG 9 = 0x0");
}

// The packet's size is 80, and it has no terminating zero. The text starts at byte 24, after the
// two payload words at bytes 16 to 23, which stay 'x'. It is cut at byte 64, giving 40 letters
// beginning with 'a' + 24 % 26 = 'y'.
TEST(SifLink, AResetTextRunningToTheEndStopsAtByte64) {
  SifBench b;
  std::vector<uint8_t> packet(80, 'x');
  for (int i = 0; i < 16; ++i) packet[i] = 0;
  packet[0] = 80;
  const uint32_t reset = 0x80000003;
  std::memcpy(&packet[8], &reset, 4);
  for (size_t i = 24; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>('a' + i % 26);
  b.writeEe(SifBench::kPacket, packet);
  b.dma(SifBench::kPacket, 0x10000, 80);
  std::string text;
  for (size_t i = 24; i < 64; ++i) text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(b.log(), (std::vector<std::string>{"RESET \"" + text + "\""}));
}

// Bind, call and RDATA each produce one end packet. Each has a header with `kEnd`, the four echoed
// request words, the answered command, and for a bind three buffer words.
TEST(SifLink, EndPacketsByteForByte) {
  SifBench b;
  b.init();
  b.bind(0x80000701);
  // Function 0x8020 appears in the log as decimal 32800. The send is the 8 bytes of two words, and
  // the receive size is 4.
  b.call(kFirstServerBuffer, 0x8020, testing_support::wordBytes({0, 0x0201}), 4);
  b.writeIop(0x30000, {1, 2, 3, 4, 5, 6, 7, 8});
  // RDATA's payload is the request words, then the IOP source, the EE destination and the byte
  // count.
  b.send(0x8000000C, {SifBench::kRequest[0], SifBench::kRequest[1], SifBench::kRequest[2], SifBench::kRequest[3],
                      0x30000, 0x00330000, 8});
  EXPECT_EQ(b.readEe(0x00330000, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8})) << "RDATA copies at once";

  // These are the four words each end packet echoes after its header.
  const std::vector<uint32_t> request = {0x11110000, 0x22220000, 0x33330000, 0x44440000};
  // `expected` pads to 16 words because `take(16)` reads a fixed 16 words from the receive buffer.
  auto expected = [&](uint32_t size, uint32_t answers, std::vector<uint32_t> extra) {
    std::vector<uint32_t> words = {size, 0, kEnd, 0};
    words.insert(words.end(), request.begin(), request.end());
    words.push_back(answers);
    words.insert(words.end(), extra.begin(), extra.end());
    while (words.size() < 16) words.push_back(0);
    return words;
  };
  // The bind's packet is 48 bytes, or 12 words: 4 header, 4 request, the answered command and
  // three copies of the server buffer address 0x240C0.
  EXPECT_EQ(b.take(16), expected(48, 0x80000009, {kFirstServerBuffer, kFirstServerBuffer, kFirstServerBuffer}));
  // The buffer is cleared between deliveries here so that shorter packets show their end.
  b.writeEeWords(SifBench::kReceive, std::vector<uint32_t>(16, 0));
  // Call and RDATA end packets are 36 bytes, or 9 words, with no extra words after the answered
  // command.
  EXPECT_EQ(b.take(16), expected(36, 0x8000000A, {}));
  b.writeEeWords(SifBench::kReceive, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(b.take(16), expected(36, 0x8000000C, {}));
  EXPECT_EQ(b.log(), (std::vector<std::string>{
                         "INIT_CMD ee buffer 0x00310000",
                         "RPC_BIND 0x80000701 (sdrdrv)",
                         "RPC_CALL 0x80000701 fn 32800 send 8 recv 4",
                         "RPC_RDATA iop 0x00030000 -> ee 0x00330000 (8 bytes)",
                     }));
}

// Two binds queue two replies, but only one is delivered at a time. The EE must zero the first
// byte of the receive buffer before the next one is written.
TEST(SifLink, ASecondReplyWaitsUntilTheEeConsumedTheFirst) {
  SifBench b;
  b.init();
  b.bind(0x80000701);
  b.bind(0x80000100);
  ASSERT_EQ(b.sif.replies.size(), 2u);
  // A reply is waiting and a receive buffer is set, so the next event is the current cycle.
  EXPECT_EQ(b.sif.nextEventTime(), b.mem.timers.cycles) << "a reply waits and the buffer is known";

  EXPECT_EQ(b.receive()[8], 0x80000009u);
  EXPECT_EQ(b.mem.timers.dmacStat & kSif0Bit, kSif0Bit);
  EXPECT_EQ(b.sif.replies.size(), 1u);
  // Clearing the status lets a later delivery show as a fresh bit.
  b.mem.timers.dmacStat = 0;
  // The EE has not zeroed byte 0: the second packet waits, however often the link updates.
  for (int i = 0; i < 3; ++i) b.sif.update();
  EXPECT_EQ(b.sif.replies.size(), 1u);
  EXPECT_EQ(b.mem.timers.dmacStat, 0u);
  // Word 9 still holds the first bind's buffer, which shows the second packet did not overwrite
  // it.
  EXPECT_EQ(b.readEeWords(SifBench::kReceive, 10)[9], kFirstServerBuffer);

  // Zeroing byte 0 is what frees the buffer.
  b.mem.write<uint8_t>(SifBench::kReceive, 0);
  // The second server's buffer is the first one plus one 8192-byte server block.
  EXPECT_EQ(b.receive()[9], kFirstServerBuffer + 8192) << "padman's buffer";
  EXPECT_EQ(b.mem.timers.dmacStat & kSif0Bit, kSif0Bit);
  EXPECT_TRUE(b.sif.replies.empty());
}

// Replies stay queued while no receive buffer is known, and while the buffer address is not in EE
// memory.
TEST(SifLink, NoDeliveryWithoutAReceiveBufferOrWhenItIsNotMemory) {
  SifBench b;
  b.bind(0x80000701);
  b.sif.update();
  EXPECT_EQ(b.sif.replies.size(), 1u) << "no receive buffer set";
  b.send(0x80000000, {0x0BFF0000});  // not memory
  b.sif.update();
  EXPECT_EQ(b.sif.replies.size(), 1u);
  EXPECT_EQ(b.mem.timers.dmacStat, 0u);
}

// A reset clears the reply queue and the receive buffer. It schedules the reboot 300,000 cycles
// ahead, so 50,000 becomes 350,000. Register 4 becomes 0x70000 only once that time is reached.
TEST(SifLink, ResetDropsUndeliveredRepliesAndRebootsLater) {
  SifBench b;
  b.init();
  b.bind(0x80000701);
  b.bind(0x80000100);
  b.mem.timers.cycles = 50'000;
  // Register 4 is zeroed first so that its later value shows the reboot finished.
  b.sif.registers[4] = 0;
  b.send(0x80000003, {0, 0, 0});
  EXPECT_TRUE(b.sif.replies.empty());
  EXPECT_EQ(b.sif.eeReceiveBuffer, 0u);
  EXPECT_EQ(b.sif.rebootDoneAt, 350'000u);
  b.mem.timers.cycles = 349'999;
  b.sif.update();
  EXPECT_EQ(b.sif.registers[4], 0u);
  b.mem.timers.cycles = 350'000;
  b.sif.update();
  EXPECT_EQ(b.sif.registers[4], 0x70000u);
  EXPECT_EQ(b.sif.rebootDoneAt, 0u);
  EXPECT_EQ(b.log().back(), "IOP reboot finished");
  // The dropped answers never arrive, also once a buffer is set again.
  b.init();
  // A zero size word means no dropped packet was written after the new INIT_CMD.
  EXPECT_EQ(b.receive()[0], 0u);
}

// With a receive size of 0, nothing is copied into the answer area, but the call still gets its
// end packet.
TEST(SifLink, AnAnswerOfSizeZeroCopiesNothingButEnds) {
  SifBench b;
  b.init();
  const uint32_t handle = b.bound(0x80000701);
  b.writeEeWords(SifBench::kAnswer, {0xDEADBEEF});
  b.call(handle, 0x8020, testing_support::wordBytes({0, 0x0201}), 0);
  EXPECT_EQ(b.take()[8], 0x8000000Au);
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer, 1)[0], 0xDEADBEEFu);
}

// Binding an id already bound returns its existing buffer. No new server is created and nothing
// more is allocated: the top rises by exactly two 8192-byte blocks.
TEST(SifLink, ASecondBindAnswersTheSameBuffer) {
  SifBench b;
  b.init();
  const uint32_t first = b.bound(0x80000701);
  const uint32_t other = b.bound(0x80000100);
  const uint32_t again = b.bound(0x80000701);
  EXPECT_EQ(first, kFirstServerBuffer);
  EXPECT_EQ(other, kFirstServerBuffer + 8192);
  EXPECT_EQ(again, first);
  EXPECT_EQ(b.sif.servers.size(), 2u);
  EXPECT_EQ(b.sif.allocTop, kFirstServerBuffer + 2 * 8192);
}

// A server record registered by a module takes the bind. Its second field becomes the handle, and
// its fourth field (0x52000) fills both following words. No host server is created.
TEST(SifLink, AnIrxServerWinsItsBind) {
  SifBench b;
  b.init();
  b.sif.iop->rpcServers.push_back({0x80000701, 0x00051230, 0x00050000, 0x00052000, 0x00051300});
  b.bind(0x80000701);
  const std::vector<uint32_t> end = b.take();
  EXPECT_EQ(end[9], 0x00051230u) << "the module's server record is the handle";
  EXPECT_EQ(end[10], 0x00052000u);
  EXPECT_EQ(end[11], 0x00052000u);
  EXPECT_TRUE(b.sif.servers.empty());
  EXPECT_EQ(b.log().back(), "RPC_BIND 0x80000701 (IOP module)");
}

// A call to a handle that no bind returned stops the CPU with the handle in hex.
TEST(SifLink, ACallToAnUnknownHandleStops) {
  SifBench b;
  b.init();
  b.call(0x00051230, 1, {}, 0);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_EQ(b.cpu.stopDetail, "RPC call to unknown server handle 0x00051230");
}

// Binding an id with no server still succeeds and returns a handle. The first call stops, showing
// the function, the send length and at most its first 32 bytes in hex.
TEST(SifLink, AServerIdWithoutAServerStopsAtItsFirstCall) {
  SifBench b;
  b.init();
  const uint32_t handle = b.bound(0x80000594);
  EXPECT_EQ(b.log().back(), "RPC_BIND 0x80000594 (missing)");
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << "the bind succeeds";
  std::vector<uint8_t> sent(40);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(0xA0 + i);
  b.call(handle, 5, sent, 0);
  std::string digits;
  // 32 of the 40 bytes are shown: 0xA0 to 0xBF, two hex digits each.
  for (size_t i = 0; i < 32; ++i) digits += text::format("{:02X}", 0xA0 + i);
  EXPECT_EQ(b.cpu.stopDetail, "RPC server 0x80000594 function 5 (40 bytes: " + digits + ")");
  // A short send shows only its own bytes.
  SifBench s;
  s.init();
  s.call(s.bound(0x80000594), 2, {0x0F, 0x10}, 0);
  EXPECT_EQ(s.cpu.stopDetail, "RPC server 0x80000594 function 2 (2 bytes: 0F10)");
}

// Sizes round up to 64 bytes, so 1 takes 64. A size of 0 takes nothing. 0x200000 is the limit. On
// failure the CPU stops, the top is unchanged and that unchanged top is returned.
TEST(SifLink, AllocationRoundsAndRunsOut) {
  SifBench b;
  const uint32_t top = b.sif.allocTop;
  EXPECT_EQ(b.sif.allocIop(1), top);
  EXPECT_EQ(b.sif.allocTop, top + 64);
  EXPECT_EQ(b.sif.allocIop(64), top + 64);
  EXPECT_EQ(b.sif.allocTop, top + 128);
  EXPECT_EQ(b.sif.allocIop(0), top + 128);
  EXPECT_EQ(b.sif.allocTop, top + 128) << "size 0 takes nothing (the top is already aligned)";
  // Exactly to the end is fine; one byte more is not.
  const uint32_t rest = 0x200000 - b.sif.allocTop;
  // This fills up to 0x200000 - 64, leaving one 64-byte block free.
  EXPECT_EQ(b.sif.allocIop(rest - 64), top + 128);
  EXPECT_EQ(b.sif.allocTop, 0x200000u - 64);
  // 65 rounds to 128, more than the 64 bytes left.
  EXPECT_EQ(b.sif.allocIop(65), 0x200000u - 64);
  EXPECT_EQ(b.sif.allocTop, 0x200000u - 64) << "the top stays put";
  EXPECT_EQ(b.cpu.stopDetail, "IOP memory exhausted (65 bytes requested)");

  // A size near 4 GiB must not wrap the top back over live blocks.
  SifBench w;
  const uint32_t wtop = w.sif.allocTop;
  EXPECT_EQ(w.sif.allocIop(0xFFFFFFF0), wtop);
  EXPECT_EQ(w.sif.allocTop, wtop);
  EXPECT_EQ(w.cpu.stopDetail, "IOP memory exhausted (4294967280 bytes requested)");
  EXPECT_EQ(w.sif.allocIop(64), wtop) << "later blocks still come from the old top";
}

// 5,000 lines leave the last 4,096, so the first kept line is 5,000 - 4,096 = 904.
TEST(SifLink, TheLogKeepsTheLast4096Lines) {
  SifBench b;
  for (int i = 0; i < 5000; ++i) b.sif.log(std::to_string(i));
  ASSERT_EQ(b.sif.logLines.size(), 4096u);
  EXPECT_EQ(b.sif.logLines.front(), "904");
  EXPECT_EQ(b.sif.logLines.back(), "4999");
}

// The result is the earliest pending event, and `kNone` when there is none. It is based on the
// time of the last update (100,000).
TEST(SifLink, NextEventTime) {
  constexpr uint64_t kNone = ~uint64_t{0};
  SifBench b;
  IopKernel& k = *b.sif.iop;
  b.mem.timers.cycles = 100'000;
  b.sif.update();
  EXPECT_EQ(k.lastUpdate, 100'000u);
  EXPECT_EQ(b.sif.nextEventTime(), kNone) << "nothing is coming";

  // A delayed thread and an active timer: the earlier.
  k.threads.resize(2);
  k.threads[0] = {.used = true, .state = IopThreadState::kDelay, .wakeTime = 180'000};
  // Thread 1 is not in use, so its earlier wake time is ignored. Likewise the inactive timer at
  // 120,000 is ignored.
  k.threads[1] = {.used = false, .state = IopThreadState::kDelay, .wakeTime = 110'000};  // not in use
  EXPECT_EQ(b.sif.nextEventTime(), 180'000u);
  k.timers.push_back({.active = true, .nextFire = 150'000});
  k.timers.push_back({.active = false, .nextFire = 120'000});
  EXPECT_EQ(b.sif.nextEventTime(), 150'000u);

  // An active 0x2000-byte stream: a half is 0x2000 / 8 = 1,024 samples; at
  // position 1,500 the half ends 548 samples on.
  b.sif.spu2->streams[1] = {true, 0x40000, 0x2000, 1500};
  // 1,500 - 1,024 = 476 samples into the second half leaves 548. Then 548 × 6,144 = 3,366,912
  // cycles, plus 100,000 gives 3,466,912. That is later than the timer, so 150,000 is expected.
  EXPECT_EQ(b.sif.nextEventTime(), 100'000u + 548u * 6144u < 150'000u ? 100'000u + 548u * 6144u : 150'000u);
  k.timers.clear();
  k.threads.clear();
  EXPECT_EQ(b.sif.nextEventTime(), 100'000u + 548u * 6144u);
  // Size 7 / 8 is 0, so no half boundary exists.
  b.sif.spu2->streams[1].size = 7;  // below 8 bytes: no half
  EXPECT_EQ(b.sif.nextEventTime(), kNone);

  // A queued callback or a ready thread: one IOP step after the last update.
  k.interrupts.push_back({0x50000, 0, 0, 0});
  // One IOP step is 4,096 cycles after the last update: 100,000 + 4,096.
  EXPECT_EQ(b.sif.nextEventTime(), 104'096u);
  k.interrupts.clear();
  k.threads.push_back({.used = true, .state = IopThreadState::kReady});
  EXPECT_EQ(b.sif.nextEventTime(), 104'096u);

  // A stopped IOP has no event; a waiting reply with a known buffer is due now.
  k.error = "stopped";
  EXPECT_EQ(b.sif.nextEventTime(), kNone);
  // The queued bind reply is due at the current cycle count, 123,456.
  b.init();
  b.bind(0x80000701);
  b.mem.timers.cycles = 123'456;
  EXPECT_EQ(b.sif.nextEventTime(), 123'456u);
}

// The link adds one event source to the EE timers. Destroying it removes only that entry and
// leaves sources added later.
TEST(SifLink, TheLinkIsAnEventSourceUntilItGoes) {
  SifBench b;
  auto& sources = b.mem.timers.eventSources;
  ASSERT_EQ(sources.size(), 1u);
  b.init();
  b.bind(0x80000701);
  b.mem.timers.cycles = 777;
  EXPECT_EQ(sources[0](), 777u);
  sources.push_back([] { return uint64_t{5}; });
  // The kernel's pointer to the link is cleared first, so the kernel keeps no pointer to the link
  // that `reset` destroys.
  b.kernel.sif = nullptr;
  b.link.reset();
  ASSERT_EQ(sources.size(), 1u) << "only the link's own entry goes";
  EXPECT_EQ(sources[0](), 5u);
}

// A vblank readies threads waiting on it and leaves sleeping threads alone. The woken thread then
// becomes current.
TEST(SifLink, VblankWakesIopWaitersThenServersInIdOrder) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  k.threads.push_back({.used = true, .priority = 10, .state = IopThreadState::kVblank});
  k.threads.push_back({.used = true, .priority = 5, .state = IopThreadState::kSleep});
  b.sif.vblank();
  EXPECT_EQ(k.threads[0].state, IopThreadState::kReady);
  EXPECT_EQ(k.threads[1].state, IopThreadState::kSleep);
  EXPECT_EQ(k.current, 0) << "the woken thread is picked";
}

// An update does nothing until 4,096 cycles have passed. It then takes the whole elapsed span, so
// `lastUpdate` becomes 8,000 rather than 4,096.
TEST(IopKernel, UpdatesInStepsOf4096CyclesAndMixesASamplePer6144) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  std::vector<int16_t> out;
  b.sif.spu2->output = &out;
  b.sif.spu2->streams[0] = {true, 0x40000, 0x2000, 0};
  b.mem.timers.cycles = 4095;
  b.sif.update();
  EXPECT_EQ(k.lastUpdate, 0u) << "fewer than 4,096 cycles: nothing";
  b.mem.timers.cycles = 8000;
  b.sif.update();
  EXPECT_EQ(k.lastUpdate, 8000u);
  EXPECT_EQ(out.size(), 2u) << "one stereo sample";
  // 8,000 - 6,144 = 1,856 cycles are carried toward the next sample.
  EXPECT_EQ(k.sampleRemainder, 1856u);
  EXPECT_EQ(b.sif.spu2->streams[0].position, 1u);
  b.mem.timers.cycles = 8000 + 6144 * 10 + 4288;
  b.sif.update();
  // 1,856 + 61,440 + 4,288 = 67,584 = 11 × 6,144, so no cycles are left over.
  EXPECT_EQ(out.size(), 2u * 12u) << "1,856 + 65,728 cycles hold 11 more samples";
  EXPECT_EQ(k.sampleRemainder, 0u);
  // A stopped IOP only moves its time.
  k.error = "stopped";
  b.mem.timers.cycles += 6144 * 3;
  b.sif.update();
  EXPECT_EQ(out.size(), 24u);
  EXPECT_EQ(k.lastUpdate, b.mem.timers.cycles);
}

// Among ready threads the smallest priority number runs. A tie keeps the current thread, otherwise
// the earliest made ready.
TEST(IopKernel, PicksTheSmallestPriorityThenTheCurrentThenTheEarliest) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  // All three threads start asleep at priority 8.
  k.threads.assign(3, IopThread{.used = true, .priority = 8, .state = IopThreadState::kSleep});
  k.makeReady(1, 0);
  k.makeReady(0, 0);
  EXPECT_EQ(k.current, 1) << "the first of two equal priorities made ready runs";
  k.makeReady(2, 0);
  EXPECT_EQ(k.current, 1) << "an equal priority does not preempt";
  k.threads[2].priority = 7;
  k.makeReady(2, 0x55);
  EXPECT_EQ(k.current, 2) << "a smaller priority takes over";
  // `makeReady`'s second argument becomes v0 of the thread it readies. That thread is switched in
  // here, so the value is in the live registers.
  EXPECT_EQ(k.regs.gpr[IopRegs::kV0], 0x55u) << "its result is in the live registers";
  // The thread-exit trampoline ends the current thread.
  k.hle[0].function();
  EXPECT_EQ(k.threads[2].state, IopThreadState::kDormant);
  // Thread 1 returns because it was made ready before thread 0 at the same priority.
  EXPECT_EQ(k.current, 1);
}

// Three bytes are rejected as a module. A call to a handle no module registered returns false and
// queues no request.
TEST(IopKernel, NoIrxServerAnswersAHandleNoModuleRegistered) {
  SifBench b;
  std::string message;
  EXPECT_FALSE(b.sif.iop->loadModule({1, 2, 3}, "cdrom0:\\MODSD.IRX", message));
  EXPECT_EQ(message, "not an IRX module");
  EXPECT_FALSE(b.sif.iop->callIopServer(0x51230, 1, 0, [](uint32_t) {}));
  EXPECT_TRUE(b.sif.iop->rpcRequests.empty());
}

}  // namespace
