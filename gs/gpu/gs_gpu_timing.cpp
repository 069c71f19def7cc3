/*
 * Measures card time per category with timestamp queries kept in eight frame slots. timeCategory
 * records timestamps into the current frame's slot, opening its disjoint query first. frameTiming
 * closes that slot, advances the frame counter, and measures the slot that comes round again, last
 * filled eight frames earlier. Measured milliseconds accumulate until a report turns them into
 * per-frame averages and resets them.
 */
#include "gs/gpu/gs_gpu_timing.h"

#include <fmt/format.h>

namespace {

constexpr double kMillisecondsPerSecond = 1000;

}  // namespace

GsGpuTiming::GsGpuTiming(GpuTimestampQueries& queries, bool active, bool report)
    : queries_(queries), active_(active), report_(report) {}

GsGpuTiming::~GsGpuTiming() {
  for (Slot& slot : slots_) {
    for (GpuId q : slot.timestamps) queries_.releaseQuery(q);
    if (slot.disjoint != kNoGpuObject) queries_.releaseQuery(slot.disjoint);
  }
}

void GsGpuTiming::timeCategory(GpuTimeCategory category) {
  if (!active_) return;
  Slot& slot = slots_[frameCounter_ % kFrameSlots];
  // A slot's disjoint query is made once and reused. When it cannot be made, the frame goes
  // untimed and issues no timestamp.
  if (!slot.begun) {
    if (slot.disjoint == kNoGpuObject) slot.disjoint = queries_.makeDisjointQuery();
    if (slot.disjoint == kNoGpuObject) return;
    queries_.beginDisjoint(slot.disjoint);
    slot.begun = true;
  }
  // Timestamp queries are made only when every existing one is in use this frame. If making one
  // fails, the category is dropped and its time counts toward the previous category.
  if (slot.categories.size() == slot.timestamps.size()) {
    const GpuId made = queries_.makeTimestampQuery();
    if (made == kNoGpuObject) return;
    slot.timestamps.push_back(made);
  }
  queries_.issueTimestamp(slot.timestamps[slot.categories.size()]);
  slot.categories.push_back(category);
}

std::string GsGpuTiming::frameTiming(std::atomic<double>& busySeconds) {
  if (!active_) return {};
  // The closing timestamp also opens the frame's query when it had no work.
  timeCategory(GpuTimeCategory::kWaiting);
  Slot& closed = slots_[frameCounter_ % kFrameSlots];
  if (closed.begun) {
    queries_.endDisjoint(closed.disjoint);
    closed.pending = true;
  }
  ++frameCounter_;
  // After the increment, this slot is the one closed eight frames ago. For example, closing frame
  // 9 makes the counter 10 and reads slot 2, which holds frame 2; the slot is then cleared for
  // reuse.
  Slot& old = slots_[frameCounter_ % kFrameSlots];
  if (old.pending) measure(old, busySeconds);
  old.categories.clear();
  old.begun = old.pending = false;
  // Reports come only on multiples of 100 and only when a frame was measured. The first 100-frame
  // window, for instance, averages just the frames read back by then.
  if (frameCounter_ % kReportFrames != 0 || framesMeasured_ == 0) return {};
  return report();
}

// A frame whose clock was disjoint (its frequency changed, or the card was
// reset) or whose answers are missing tells nothing and is dropped.
void GsGpuTiming::measure(Slot& slot, std::atomic<double>& busySeconds) {
  u64 frequency = 0;
  bool disjoint = true;
  if (!queries_.readDisjoint(slot.disjoint, frequency, disjoint) || disjoint || frequency == 0) return;
  std::vector<u64> ticks(slot.categories.size());
  for (size_t i = 0; i < ticks.size(); ++i)
    if (!queries_.readTimestamp(slot.timestamps[i], ticks[i])) return;
  double busy = 0;
  // With n timestamps there are n - 1 intervals, each charged to the earlier category. For
  // example, ticks 0, 500 and 800 at 1,000,000 per second give 0.5 ms and 0.3 ms. kWaiting
  // intervals are left out of busy.
  for (size_t i = 0; i + 1 < ticks.size(); ++i) {
    const double ms = static_cast<double>(ticks[i + 1] - ticks[i]) * kMillisecondsPerSecond / static_cast<double>(frequency);
    milliseconds_[static_cast<size_t>(slot.categories[i])] += ms;
    if (slot.categories[i] != GpuTimeCategory::kWaiting) busy += ms;
  }
  // The busy time is added with a relaxed load and a separate store, not one atomic addition.
  busySeconds.store(busySeconds.load(std::memory_order_relaxed) + busy / kMillisecondsPerSecond,
                    std::memory_order_relaxed);
  ++framesMeasured_;
}

std::string GsGpuTiming::report() {
  std::string line;
  if (report_) {
    const double frames = static_cast<double>(framesMeasured_);
    double busy = 0;
    // Busy starts at index 1 to skip kWaiting. It is divided by the frames actually measured, not
    // by kReportFrames.
    for (size_t k = 1; k < kGpuTimeCategories; ++k) busy += milliseconds_[k];
    line = fmt::format("   GPU busy {:.2f} ms/frame (frames {}-{}):", busy / frames, frameCounter_ - kReportFrames,
                       frameCounter_);
    for (size_t k = 0; k < kGpuTimeCategories; ++k)
      line += fmt::format(" {} {:.2f},", kGpuTimeCategoryNames[k], milliseconds_[k] / frames);
    line += "\n";
  }
  // The sums reset even when no line is written, so each report covers only its own window.
  milliseconds_ = {};
  framesMeasured_ = 0;
  return line;
}
