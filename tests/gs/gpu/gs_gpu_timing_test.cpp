// The graphics card's busy time by category over synthetic timestamps: a
// fake back end whose timestamps read what the test wrote for them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu_timing.h"

namespace {

using enum GpuTimeCategory;

class FakeQueries final : public GpuTimestampQueries {
public:
  GpuId makeDisjointQuery() override { return make("disjoint"); }
  GpuId makeTimestampQuery() override { return make("timestamp"); }
  void beginDisjoint(GpuId q) override { log.push_back("begin " + kind[q]); open[q] = true; }
  void endDisjoint(GpuId q) override { log.push_back("end " + kind[q]); open[q] = false; ++framesEnded; }
  // Each timestamp reads the fake clock, which the test advances.
  void issueTimestamp(GpuId q) override { ticks[q] = now; }
  bool readDisjoint(GpuId q, u64& frequency, bool& isDisjoint) override {
    ++reads;
    frequency = kFrequency;
    isDisjoint = disjointFrames.contains(endedAt[q] = framesRead++);
    return true;
  }
  bool readTimestamp(GpuId q, u64& t) override {
    t = ticks[q];
    return true;
  }
  void releaseQuery(GpuId) override { ++released; }

  static constexpr u64 kFrequency = 1'000'000;  // ticks per second: 1,000 per ms
  u64 now = 0;
  std::vector<std::string> log;
  std::map<GpuId, std::string> kind;
  std::map<GpuId, bool> open;
  std::map<GpuId, u64> ticks;
  std::map<GpuId, u64> endedAt;
  std::map<u64, bool> disjointFrames;  // by the order in which frames are read
  u64 framesRead = 0;
  int framesEnded = 0;
  int reads = 0;
  int released = 0;
  GpuId last = 0;

private:
  GpuId make(const char* what) {
    kind[++last] = what;
    return last;
  }
};

// One frame: 2 ms of uploads, 1 ms waiting, 3 ms of GS-memory draws, then
// the frame's end after 4 ms more of the last category.
void workFrame(GsGpuTiming& timing, FakeQueries& q) {
  timing.timeCategory(kUploads);
  q.now += 2000;
  timing.timeCategory(kWaiting);
  q.now += 1000;
  timing.timeCategory(kGsMemoryDraws);
  q.now += 3000;
}

TEST(GsGpuTiming, MillisecondsPerCategoryAndBusySeconds) {
  FakeQueries q;
  GsGpuTiming timing(q, true, true);
  std::atomic<double> busy{0};
  std::string line;
  for (int frame = 0; frame < 100; ++frame) {
    workFrame(timing, q);
    line = timing.frameTiming(busy);
    if (frame < 99) {
      EXPECT_EQ(line, "") << frame;
    }
  }
  // Frames are read eight late: frames 0 to 92 measured by frame 100, each
  // 5 ms busy (uploads and draws, not the waiting).
  EXPECT_NEAR(busy.load(), 93 * 0.005, 1e-9);
  EXPECT_EQ(line,
            "   GPU busy 5.00 ms/frame (frames 0-100): waiting 1.00, GS-memory draws 3.00, hardware draws 0.00, "
            "to memory 0.00, from memory 0.00, uploads 2.00, copies 0.00, palettes 0.00, picture 0.00,\n");
  // The totals start again: the next line holds the last 7 frames of the
  // first kind and 93 of 0.5 ms of picture.
  for (int frame = 0; frame < 100; ++frame) {
    timing.timeCategory(kPicture);
    q.now += 500;
    line = timing.frameTiming(busy);
  }
  EXPECT_EQ(line,
            "   GPU busy 0.81 ms/frame (frames 100-200): waiting 0.07, GS-memory draws 0.21, hardware draws 0.00, "
            "to memory 0.00, from memory 0.00, uploads 0.14, copies 0.00, palettes 0.00, picture 0.47,\n");
}

TEST(GsGpuTiming, DisjointFramesAreDropped) {
  FakeQueries q;
  q.disjointFrames = {{0, true}, {5, true}};
  GsGpuTiming timing(q, true, true);
  std::atomic<double> busy{0};
  std::string line;
  for (int frame = 0; frame < 100; ++frame) {
    workFrame(timing, q);
    line = timing.frameTiming(busy);
  }
  EXPECT_NEAR(busy.load(), 91 * 0.005, 1e-9);
  EXPECT_NE(line.find("GPU busy 5.00 ms/frame"), std::string::npos) << line;
}

TEST(GsGpuTiming, FrameWithoutWorkIsStillBalanced) {
  FakeQueries q;
  GsGpuTiming timing(q, true, false);
  std::atomic<double> busy{0};
  timing.frameTiming(busy);
  // The closing timestamp opened the disjoint query it ends.
  ASSERT_EQ(q.log.size(), 2u);
  EXPECT_EQ(q.log[0], "begin disjoint");
  EXPECT_EQ(q.log[1], "end disjoint");
  for (int frame = 0; frame < 99; ++frame) EXPECT_EQ(timing.frameTiming(busy), "");  // no report wanted
  EXPECT_EQ(q.framesEnded, 100);
  EXPECT_EQ(busy.load(), 0.0);
  // Eight slots, each with its disjoint query and one timestamp, reused.
  EXPECT_EQ(q.last, 16u);
}

TEST(GsGpuTiming, TimestampsGrowAsNeededAndAreReused) {
  FakeQueries q;
  {
    GsGpuTiming timing(q, true, false);
    std::atomic<double> busy{0};
    for (int frame = 0; frame < 16; ++frame) {
      for (int i = 0; i < (frame < 8 ? 5 : 2); ++i) timing.timeCategory(kCopies);
      timing.frameTiming(busy);
    }
    // 8 slots x (1 disjoint + 6 timestamps); the lighter frames made none.
    EXPECT_EQ(q.last, 56u);
  }
  EXPECT_EQ(q.released, 56);
}

TEST(GsGpuTiming, InactiveTimingMakesNoQuery) {
  FakeQueries q;
  GsGpuTiming timing(q, false, true);
  std::atomic<double> busy{0};
  for (int frame = 0; frame < 100; ++frame) {
    workFrame(timing, q);
    EXPECT_EQ(timing.frameTiming(busy), "");
  }
  EXPECT_EQ(q.last, 0u);
  EXPECT_TRUE(q.log.empty());
}

}  // namespace
