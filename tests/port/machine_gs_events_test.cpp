// The GS interrupts and the frame pacing as a game meets them: the R5900
// program fixtures/gs/gs_events.c, run by the machine through both graphics
// threads, sends GIF chains from EE RAM and watches GS CSR, GS IMR and its
// GS interrupt handler.
#include <gtest/gtest.h>

#include <array>

#include "fixtures/gs/gs_events.h"
#include "gs/gs_psm.h"
#include "machine_fixture.h"

namespace {

using testing_support::MachineFixture;

constexpr u32 kResults = 0x000F0000;
constexpr u32 kBothEvents = GS_SIGNAL | GS_FINISH;

struct GsEventsRun {
  MachineFixture f{"gs-events"};
  std::array<u32, GS_R_COUNT> r{};

  GsEventsRun() {
    f.machine->run();
    for (u32 i = 0; i < GS_R_COUNT; ++i) r[i] = f.memory->read<u32>(kResults + 4 * i);
  }
};

TEST(MachineGsEvents, ProgramRunsToItsEnd) {
  GsEventsRun run;
  EXPECT_EQ(run.f.machine->cpu.stopReason, StopReason::kGameExited) << run.f.machine->cpu.stopDetail;
  EXPECT_EQ(run.r[GS_R_DONE], GS_DONE_MARK);
  EXPECT_TRUE(run.f.machine->graphics.dmac.error.empty()) << run.f.machine->graphics.dmac.error;
}

TEST(MachineGsEvents, UnmaskedEventsReachTheHandlerBeforeTheNextVblank) {
  GsEventsRun run;
  EXPECT_EQ(run.r[GS_R_UNMASKED_CALLS], 1u);
  EXPECT_EQ(run.r[GS_R_UNMASKED_FRAMES_LATE], 0u);
  EXPECT_EQ(run.r[GS_R_UNMASKED_CSR], kBothEvents);
}

TEST(MachineGsEvents, MaskedEventsDoNotWaitAndShowByTheNextFramesEnd) {
  GsEventsRun run;
  EXPECT_EQ(run.r[GS_R_MASKED_CSR_AT_END], 0u) << "the transfer's end raised nothing";
  EXPECT_EQ(run.r[GS_R_MASKED_CSR_LATER], kBothEvents);
  EXPECT_EQ(run.r[GS_R_MASKED_CALLS], 1u) << "no interrupt while masked";
}

TEST(MachineGsEvents, ImrWriteRaisesPendingEventsUnderTheOldMask) {
  GsEventsRun run;
  EXPECT_EQ(run.r[GS_R_IMR_CSR], GS_SIGNAL);
  EXPECT_EQ(run.r[GS_R_IMR_CALLS], 1u) << "raised under the old mask, which held the interrupt back";
  EXPECT_EQ(run.f.machine->graphics.gs.sigLblId & 0xFFFFFFFF, GS_SIGNAL_ID_IMR) << "the last SIGNAL's ID";
}

// The upload and the local copy, read back from GS memory.
TEST(MachineGsEvents, GsMemoryHoldsThePictureAndItsCopy) {
  GsEventsRun run;
  Graphics& g = run.f.machine->graphics;
  g.drain();
  g.gs.waitIdle();
  const GsMemory& memory = g.gs.memory;
  for (u32 y = 0; y < GS_PICTURE_SIZE; ++y) {
    for (u32 x = 0; x < GS_PICTURE_SIZE; ++x) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      EXPECT_EQ(memory.read(kPsmCt32, GS_PICTURE_BP, GS_PICTURE_BW, px, py), gsPicturePixel(x, y)) << x << "," << y;
      EXPECT_EQ(memory.read(kPsmCt32, GS_PICTURE_BP, GS_PICTURE_BW, px + GS_COPY_X, py + GS_COPY_Y),
                gsPicturePixel(x, y))
          << x << "," << y;
    }
  }
  // Beside the picture and the copy nothing was written.
  EXPECT_EQ(memory.read(kPsmCt32, GS_PICTURE_BP, GS_PICTURE_BW, GS_PICTURE_SIZE, 0), 0u);
  EXPECT_EQ(memory.read(kPsmCt32, GS_PICTURE_BP, GS_PICTURE_BW, GS_COPY_X - 1, GS_COPY_Y), 0u);
}

// Every vblank ended a frame on the graphics side, and the emulation never
// got more than one frame ahead of the GS thread.
TEST(MachineGsEvents, FramesEndedAtEveryVblankAtMostOneAhead) {
  GsEventsRun run;
  Graphics& g = run.f.machine->graphics;
  const u64 frames = run.f.memory->timers.frames;
  EXPECT_GE(frames, 7u);
  EXPECT_EQ(run.r[GS_R_VBLANKS], frames) << "the program's vblank handler saw every frame";
  EXPECT_EQ(g.framesQueued, frames);
  EXPECT_GE(g.framesDone.load() + 1, g.framesQueued);
  g.drain();
  EXPECT_EQ(g.framesDone.load(), frames);
}

// The stop report's graphics figures for this run.
TEST(MachineGsEvents, ReportCountsTheTransfersPacketsAndEvents) {
  GsEventsRun run;
  const std::string report = run.f.report();
  EXPECT_NE(report.find("\n== graphics\n   DMA transfers: VIF1 0, GIF 3; VIF1 commands 0, VU1 programs 0; GIF packets 6\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("; GS events: SIGNAL 3, FINISH 2\n"), std::string::npos) << report;
}

}  // namespace
