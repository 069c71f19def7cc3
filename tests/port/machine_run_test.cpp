// The machine as the program entry builds it: wired in its fixed order,
// booted at the ELF's entry, run on the calling thread to a stop reason, and
// unhooked from the Memory when it goes.
#include <gtest/gtest.h>

#include "common/format.h"
#include "iop/spu2.h"
#include "support/environment.h"
#include "machine_demo.h"
#include "machine_fixture.h"

namespace {

using testing_support::ClearedEnvironment;
using testing_support::DemoResults;
using testing_support::MachineFixture;

RunOptions options(void (*set)(RunOptions&)) {
  RunOptions o = MachineFixture::headlessOptions();
  set(o);
  return o;
}

TEST(MachineRun, IsWiredAndBootedAtTheEntry) {
  MachineFixture f;
  Machine& m = *f.machine;
  EXPECT_EQ(m.cpu.kernel, &m.kernel);
  EXPECT_EQ(m.kernel.sif, &m.sif);
  EXPECT_EQ(&m.sif.cpu, &m.cpu);
  EXPECT_EQ(f.memory->graphics, &m.graphics);
  EXPECT_TRUE(static_cast<bool>(f.memory->timers.onFrame));
  EXPECT_EQ(m.cpu.profile, nullptr) << "samples are only taken with --profile";
  EXPECT_EQ(m.kernel.bootPath, "cdrom0:\\QRMT_582.19;1");
  EXPECT_EQ(m.kernel.current, 1);
  EXPECT_EQ(m.cpu.s.pc, 0x00100000u) << "the demo program's entry (readelf)";
  EXPECT_EQ(m.cpu.s.npc, 0x00100004u);
  EXPECT_TRUE(m.cpu.entries.empty()) << "the demo program lies below the recompiled range";
  EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning);
}

TEST(MachineRun, ProfileOptionPointsTheCpuAtTheProfileMap) {
  MachineFixture f("demo-boot", options([](RunOptions& o) { o.profile = true; }));
  EXPECT_EQ(f.machine->cpu.profile, &f.machine->profile);
  f.machine->run();
  u64 samples = 0;
  for (const auto& [block, count] : f.machine->profile) {
    EXPECT_EQ(block % 64, 0u);
    samples += count;
  }
  EXPECT_GT(samples, 0u);
}

TEST(MachineRun, DestroyingItUnhooksTheMemory) {
  MachineFixture f;
  f.machine.reset();
  EXPECT_EQ(f.memory->graphics, nullptr);
  EXPECT_FALSE(static_cast<bool>(f.memory->timers.onFrame));
}

TEST(MachineRun, DemoRunsToItsExitWithThreadsASemaphoreAndAVblankHandler) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.run();
  EXPECT_EQ(m.cpu.stopReason, StopReason::kGameExited) << m.cpu.stopDetail;
  EXPECT_EQ(m.cpu.stopDetail, "syscall 0x04");
  EXPECT_GT(m.runSeconds, 0.0) << "the run's wall time was kept";

  const DemoResults want = testing_support::demoResults();
  const std::vector<u32> wantWords = {want.bootMark,      want.checksum,    want.handlerCalls,
                                      want.framesCounted, want.framesMixed, want.mix};
  std::vector<u32> words;
  for (u32 i = 0; i < wantWords.size(); ++i)
    words.push_back(f.memory->read<u32>(testing_support::kDemoResults + 4 * i));
  EXPECT_EQ(words, wantWords);
  EXPECT_EQ(f.memory->timers.frames, testing_support::kDemoFrames);
  EXPECT_EQ(m.kernel.interrupts[intc::kVblankStart], testing_support::kDemoFrames);
  ASSERT_EQ(m.kernel.intcHandlers.size(), 1u);
  EXPECT_EQ(m.kernel.intcHandlers[0].cause, intc::kVblankStart);
  EXPECT_EQ(m.kernel.intcHandlers[0].arg, testing_support::kDemoHandlerArg);
  // Main and both workers; the workers wait on their semaphores.
  ASSERT_EQ(m.kernel.threads.size(), 4u);
  EXPECT_EQ(m.kernel.threads[2].status, EeThread::kWaiting);
  EXPECT_EQ(m.kernel.threads[3].status, EeThread::kWaiting);
}

TEST(MachineRun, InstructionLimitStopsTheRun) {
  MachineFixture f("demo-boot", options([](RunOptions& o) { o.maxInstructions = 1000; }));
  f.machine->run();
  EXPECT_EQ(f.machine->cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(f.machine->cpu.stopDetail, "1000 instructions");
  EXPECT_EQ(f.machine->cpu.executed, 1000u);
}

TEST(MachineRun, FrameLimitStopsTheRunAtThatFrame) {
  for (const u64 stop : {u64{1}, u64{3}}) {
    RunOptions o = MachineFixture::headlessOptions();
    o.stopFrame = stop;
    MachineFixture f("demo-boot", o);
    f.machine->run();
    EXPECT_EQ(f.machine->cpu.stopReason, StopReason::kLimit);
    EXPECT_EQ(f.machine->cpu.stopDetail, text::format("frame {}", stop));
    EXPECT_EQ(f.memory->timers.frames, stop);
  }
}

TEST(MachineRun, CallsFromAFrameCountOnlyTheCallsFromThere) {
  MachineFixture whole;
  whole.machine->run();
  MachineFixture late("demo-boot", options([](RunOptions& o) { o.callsFrom = 4; }));
  late.machine->run();
  const Cpu& all = whole.machine->cpu;
  const Cpu& from4 = late.machine->cpu;
  ASSERT_EQ(from4.stopReason, StopReason::kGameExited);
  // Only the workers' calls and main's last ones remain: every function
  // counted from frame 4 on was called in the whole run at least as often,
  // and the set-up before the frames is gone.
  ASSERT_FALSE(from4.firstCalls.empty());
  EXPECT_LT(from4.firstCalls.size(), all.firstCalls.size());
  u64 callsFrom4 = 0, callsAll = 0;
  for (const u32 target : from4.firstCalls) {
    ASSERT_TRUE(all.callCounts.contains(target)) << std::hex << target;
    EXPECT_LE(from4.callCounts.at(target), all.callCounts.at(target)) << std::hex << target;
    callsFrom4 += from4.callCounts.at(target);
    callsAll += all.callCounts.at(target);
  }
  EXPECT_LT(callsFrom4, callsAll);
}

// Headless runs mix the sound but keep none and open no device; window mode
// keeps each frame's sound for the audio output, which it opens, and goes on
// silent when no device opens.
TEST(MachineRun, WindowModeOpensTheAudioOutputAndKeepsTheSound) {
  {
    MachineFixture f;
    Machine& m = *f.machine;
    EXPECT_EQ(m.sif.spu2->output, nullptr);
    EXPECT_FALSE(m.audio.isOpen());
    EXPECT_EQ(m.frame.samples, &m.samples);
    EXPECT_EQ(m.frame.audio, &m.audio);
  }
  struct Case {
    const char* driver;  // SDL_AUDIODRIVER; null: none, and no display either
    bool opens;
  };
  for (const Case c : {Case{"dummy", true}, Case{nullptr, false}}) {
    ClearedEnvironment scope({"SDL_AUDIODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
    if (c.driver != nullptr) setenv("SDL_AUDIODRIVER", c.driver, 1);
    MachineFixture f("demo-boot", options([](RunOptions& o) { o.headless = false; }));
    Machine& m = *f.machine;
    EXPECT_EQ(m.sif.spu2->output, &m.samples) << (c.driver ? c.driver : "no device");
    EXPECT_EQ(m.audio.isOpen(), c.opens) << (c.driver ? c.driver : "no device");
  }
}

}  // namespace
