#pragma once
// How busy the graphics card is, by category of work. Every piece of work
// begins with a timestamp of its category (0 after it); each frame is framed
// by a disjoint query. Frames are read back eight frames late, when the card
// has long finished them, so the timing never waits on work in flight. The
// time from one timestamp to the next goes to the first one's category.
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "common/types.h"
#include "platform/gpu_device.h"

enum class GpuTimeCategory : u32 {
  kWaiting,
  kGsMemoryDraws,
  kHardwareDraws,
  kToMemory,
  kFromMemory,
  kUploads,
  kCopies,
  kPalettes,
  kPicture,
  kCount,
};

inline constexpr size_t kGpuTimeCategories = static_cast<size_t>(GpuTimeCategory::kCount);
inline constexpr std::array<const char*, kGpuTimeCategories> kGpuTimeCategoryNames = {
    "waiting", "GS-memory draws", "hardware draws", "to memory", "from memory",
    "uploads", "copies",          "palettes",       "picture"};

// The queries the timing makes and reads: a back end's timestamp and
// disjoint queries. A read waits until the card has the answer; false when
// there is none.
class GpuTimestampQueries {
public:
  virtual ~GpuTimestampQueries() = default;
  virtual GpuId makeDisjointQuery() = 0;
  virtual GpuId makeTimestampQuery() = 0;
  virtual void beginDisjoint(GpuId query) = 0;
  virtual void endDisjoint(GpuId query) = 0;
  virtual void issueTimestamp(GpuId query) = 0;
  virtual bool readDisjoint(GpuId query, u64& frequency, bool& disjoint) = 0;
  virtual bool readTimestamp(GpuId query, u64& ticks) = 0;
  virtual void releaseQuery(GpuId query) = 0;
};

class GsGpuTiming {
public:
  static constexpr u32 kFrameSlots = 8;
  static constexpr u64 kReportFrames = 100;

  // Inactive timing makes no query and reports nothing; `report` makes the
  // line every kReportFrames frames.
  GsGpuTiming(GpuTimestampQueries& queries, bool active, bool report);
  ~GsGpuTiming();
  GsGpuTiming(const GsGpuTiming&) = delete;
  GsGpuTiming& operator=(const GsGpuTiming&) = delete;

  // Work of the category starts now (kWaiting after it).
  void timeCategory(GpuTimeCategory category);
  // The end of an emulated frame: closes the frame's slot, reads the slot
  // of eight frames ago and adds its busy time to `busySeconds`. Returns the
  // report line when one is due (empty otherwise).
  std::string frameTiming(std::atomic<double>& busySeconds);

  bool active() const { return active_; }
  u64 frames() const { return frameCounter_; }

private:
  struct Slot {
    GpuId disjoint = kNoGpuObject;
    std::vector<GpuId> timestamps;  // made as needed, kept for later frames
    std::vector<GpuTimeCategory> categories;  // of the timestamps used this frame
    bool begun = false;
    bool pending = false;
  };

  void measure(Slot& slot, std::atomic<double>& busySeconds);
  std::string report();

  GpuTimestampQueries& queries_;
  bool active_;
  bool report_;
  std::array<Slot, kFrameSlots> slots_;
  u64 frameCounter_ = 0;
  u64 framesMeasured_ = 0;
  std::array<double, kGpuTimeCategories> milliseconds_{};
};
