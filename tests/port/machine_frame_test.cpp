// The per-frame callback: the sampling switch, the frame limit, the start of
// the call statistics window and the hand-off of each frame's sound.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/audio_out.h"
#include "iop/iop_kernel.h"
#include "iop/sif.h"
#include "port/frame_callback.h"
#include "port/sample_profiler.h"

namespace {

struct FrameBench {
  Memory memory;
  Cpu cpu{memory};
  Iso9660 disc;
  Sif sif{cpu, disc};
  FrameContext context{true, memory, cpu, sif};

  // The callback as the timers call it at the start of vblank `frame`.
  void frame(u64 number) {
    memory.timers.frames = number;
    frameCallback(context);
  }
};

TEST(MachineFrame, StopsAtTheFrameLimit) {
  FrameBench b;
  b.context.stopFrame = 3;
  b.frame(1);
  b.frame(2);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  b.frame(3);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(b.cpu.stopDetail, "frame 3");
  // The run ends at the run loop's next check; a frame that still comes
  // keeps the first reason.
  b.frame(4);
  EXPECT_EQ(b.cpu.stopDetail, "frame 3");
}

TEST(MachineFrame, AFrameBeyondTheLimitStopsWithItsOwnNumber) {
  FrameBench b;
  b.context.stopFrame = 2;
  b.frame(5);  // frames can be skipped over when the clock jumps
  EXPECT_EQ(b.cpu.stopDetail, "frame 5");
}

TEST(MachineFrame, NoLimitAndAnEarlierReasonKeepRunningOrTheirReason) {
  FrameBench unlimited;
  for (u64 e = 1; e <= 100; ++e) unlimited.frame(e);
  EXPECT_EQ(unlimited.cpu.stopReason, StopReason::kRunning);

  FrameBench faulted;
  faulted.context.stopFrame = 1;
  faulted.cpu.halt(StopReason::kMemoryFault, "earlier");
  faulted.frame(1);
  EXPECT_EQ(faulted.cpu.stopReason, StopReason::kMemoryFault);
  EXPECT_EQ(faulted.cpu.stopDetail, "earlier");
}

TEST(MachineFrame, CallsFromClearsTheCallStatisticsAndProfileOnceAtThatFrame) {
  FrameBench b;
  std::unordered_map<u32, u64> profile{{0x100000, 7}};
  b.cpu.profile = &profile;
  b.context.callsFrom = 2;
  auto count = [&b](u32 target) {
    if (b.cpu.callCounts[target]++ == 0) b.cpu.firstCalls.push_back(target);
  };
  count(0x100100);
  b.frame(1);
  EXPECT_EQ(b.cpu.firstCalls.size(), 1u);
  b.frame(2);
  EXPECT_TRUE(b.cpu.firstCalls.empty());
  EXPECT_TRUE(b.cpu.callCounts.empty());
  EXPECT_TRUE(profile.empty());
  count(0x100200);
  profile[0x100040] = 1;
  b.frame(3);
  EXPECT_EQ(b.cpu.firstCalls, std::vector<u32>{0x100200});
  EXPECT_EQ(profile.size(), 1u);
}

TEST(MachineFrame, CallsFromWithoutAProfileClearsTheCalls) {
  FrameBench b;
  b.context.callsFrom = 1;
  b.cpu.callCounts[0x100100] = 3;
  b.cpu.firstCalls.push_back(0x100100);
  b.frame(1);
  EXPECT_TRUE(b.cpu.firstCalls.empty());
  EXPECT_TRUE(b.cpu.callCounts.empty());
}

TEST(MachineFrame, SamplingStartsAtItsFrameAndStaysOn) {
  std::atomic<bool>& active = samplingActive();
  active = false;
  FrameBench b;
  EXPECT_EQ(b.context.sampleFrom, std::numeric_limits<u64>::max()) << "off unless set";
  b.context.sampleFrom = 3;
  b.frame(1);
  b.frame(2);
  EXPECT_FALSE(active);
  b.frame(3);
  EXPECT_TRUE(active);
  b.frame(4);
  EXPECT_TRUE(active);
  active = false;
}

// A sound device that plays nothing: what is queued stays queued.
class SilentDevice final : public platform::AudioDevice {};

std::unique_ptr<platform::AudioDevice> openSilent(const platform::AudioFormat&, platform::AudioFill) {
  return std::make_unique<SilentDevice>();
}

// Window mode: the frame's samples go to the open audio output, then the
// vector is emptied for the next frame's mix.
TEST(MachineFrame, HandsTheFramesSoundToTheAudioOutputAndEmptiesIt) {
  FrameBench b;
  std::vector<s16> samples = {1, -1, 2, -2};
  AudioOut audio;
  ASSERT_TRUE(audio.open(openSilent));
  b.context.headless = false;
  b.context.samples = &samples;
  b.context.audio = &audio;
  b.frame(1);
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(audio.queued(), 4u);
  samples = {3, -3};
  b.frame(2);
  EXPECT_EQ(audio.queued(), 6u) << "each frame is added behind the last";
  b.frame(3);
  EXPECT_EQ(audio.queued(), 6u) << "a frame without sound adds nothing";
}

TEST(MachineFrame, SoundIsDroppedHeadlessOrWithoutAnOpenDevice) {
  struct Case {
    bool headless;
    bool open;
  };
  for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
    FrameBench b;
    std::vector<s16> samples(1920, s16{7});
    AudioOut audio;
    if (c.open) {
      ASSERT_TRUE(audio.open(openSilent));
    }
    b.context.headless = c.headless;
    b.context.samples = &samples;
    b.context.audio = &audio;
    b.frame(1);
    EXPECT_TRUE(samples.empty()) << "headless " << c.headless << ", open " << c.open;
    EXPECT_EQ(audio.queued(), 0u) << "headless " << c.headless << ", open " << c.open;
  }
}

}  // namespace

namespace {

TEST(MachineFrame, GivesTheIopItsVblankFirst) {
  FrameBench b;
  IopKernel& k = *b.sif.iop;
  k.threads.push_back({.used = true, .state = IopThreadState::kVblank});
  b.context.stopFrame = 1;
  b.frame(1);
  EXPECT_EQ(k.threads[0].state, IopThreadState::kReady) << "a thread waiting for vblank woke";
  EXPECT_EQ(b.cpu.stopReason, StopReason::kLimit) << "and the frame went on";
}

}  // namespace
