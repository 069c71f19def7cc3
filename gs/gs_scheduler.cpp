#include "gs/gs_scheduler.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "common/float_control.h"
#include "gs/gs.h"
#include "platform/threads.h"

namespace {

constexpr u32 kMaxJobs = 128;  // one per band
constexpr u32 kClaimBits = 32;
constexpr u32 kClaimWords = kMaxJobs / kClaimBits;
constexpr u64 kClaimBitMask = 0xFFFFFFFF;
// Enough for a frame's batches in flight: a batch made afresh takes fresh
// memory for its records, which the GS thread then faults in page by page.
constexpr size_t kSpareBatches = 32;
constexpr u32 kPrefetchAhead = 6;  // kicks
constexpr u32 kPausesPerClockRead = 16;

// A worker owns the bands of whole pages of 32-bit pixels (32 rows, two
// bands): the two halves of a page interleave in memory every 2 KB, and
// workers writing one half each fight over the lines that the cache's
// prefetchers fetch across them (the pool's drawing work was 1.15 times
// that of owning pairs).
constexpr u32 kBandsPerOwnedPage = 2;
constexpr unsigned bandOwner(u32 band, unsigned workers) { return band / kBandsPerOwnedPage % workers; }

void prefetchKick(const GsKick& kick) {
  const char* bytes = reinterpret_cast<const char*>(&kick);
  for (size_t at = 0; at < sizeof(GsKick); at += GsScheduler::kCacheLine) _mm_prefetch(bytes + at, _MM_HINT_T0);
}

// Draws records index(0) to index(count - 1) clipped to `rows`, each put
// together from its kick and its draw state, fetching a few kicks ahead: the
// GS thread wrote them on another core, and a band's kicks lie far apart.
template <class Index>
void drawRecords(Gs& gs, const GsRecords& records, u32 count, Index index, BandRows rows) {
  GsPrimitive record;
  u32 heldState = ~0u;
  for (u32 i = 0; i < count; ++i) {
    if (i + kPrefetchAhead < count) prefetchKick(records.kick(index(i + kPrefetchAhead)));
    records.record(index(i), record, &heldState);
    gs.drawRecord(record, rows);
  }
}

// A claim word carries the serial it belongs to in bits 32-63: a worker that
// lags behind a reused slot claims nothing there.
constexpr u64 claimTag(u64 serial) { return serial << 32; }

u64 nanosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// A batch's place among the batches in flight. The GS thread writes its job
// table at hand-over and workers read it without the mutex, which the GS
// thread would otherwise find taken by six workers at each hand-over: the
// table says whose it is (`published`), so that a worker that lags behind a
// reused slot sees it has changed and passes on (that batch has retired). The claim
// words and the count of unfinished jobs change by atomic operations; `done`
// is kept under the mutex.
struct GsScheduler::Slot {
  static constexpr u64 kBeingWritten = ~u64{0};

  std::atomic<u64> published{kBeingWritten};  // the serial the job table is of
  std::atomic<GsBatch*> batch{nullptr};
  std::atomic<u32> jobCount{0};  // claimable jobs: one for a batch drawn band after band by one worker
  std::array<std::atomic<u8>, kMaxJobs> bands{};
  std::array<std::atomic<u64>, kClaimWords> claims{};
  std::atomic<u32> unfinished{0};
  bool done = false;

  // GS thread: the job table of `serial`.
  void publish(u64 serial, GsBatch* batchOf, u32 jobs) {
    published.store(kBeingWritten, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    batch.store(batchOf, std::memory_order_relaxed);
    jobCount.store(jobs, std::memory_order_relaxed);
    for (u32 j = 0; j < jobs; ++j) bands[j].store(static_cast<u8>(batchOf->jobs[j].band), std::memory_order_relaxed);
    unfinished.store(jobs, std::memory_order_relaxed);
    for (std::atomic<u64>& word : claims) word.store(claimTag(serial), std::memory_order_relaxed);
    published.store(serial, std::memory_order_release);
  }

  // Worker: the job table of `serial`; false when the slot holds another.
  bool read(u64 serial, GsBatch*& batchOf, u32& jobs, std::array<u8, kMaxJobs>& bandsOf) const {
    if (published.load(std::memory_order_acquire) != serial) return false;
    batchOf = batch.load(std::memory_order_relaxed);
    jobs = jobCount.load(std::memory_order_relaxed);
    for (u32 j = 0; j < jobs; ++j) bandsOf[j] = bands[j].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return published.load(std::memory_order_relaxed) == serial;
  }
};

GsScheduler::GsScheduler(Gs& gs) : gs_(gs), slots_(std::make_unique<Slot[]>(kSlots)) {}

GsScheduler::~GsScheduler() {
  stop_.store(true);
  wake(batchSleepers_, Wake::kAllAsTheWorkersStop);
  wake(progressSleepers_, Wake::kAllAsTheWorkersStop);
  for (std::thread& t : threads_) t.join();
}

void GsScheduler::startWorkers() {
  const int freeFast = hooks.freeFastCpuSetCount ? hooks.freeFastCpuSetCount() : 0;
  workerCount_ = requestedWorkers != 0
                     ? requestedWorkers
                     : gsWorkerCount(freeFast, std::thread::hardware_concurrency(), std::getenv("VELMIRE_GS_THREADS"));
  workerOwn_.resize(workerCount_);
  threads_.reserve(workerCount_);
  for (unsigned k = 0; k < workerCount_; ++k) threads_.emplace_back([this, k] { runWorker(k); });
}

void GsScheduler::submit(std::unique_ptr<GsBatch> batch) {
  if (threads_.empty()) startWorkers();
  const u64 serial = submitted_.load();
  if (!batch->step && !batch->records.empty()) {
    // A lone worker draws each batch after the one before, so its bands need
    // no order: it draws the batch whole, each record set up once.
    if (workerCount_ == 1) {
      batch->inRecordOrder = true;
    } else {
      bucketBands(*batch, serial, bandLast_);
    }
  }
  if (workerCount_ > 1) {
    // Rows that share words with other bands' rows may meet any band of the
    // batches around theirs, whose band order cannot see it: such a batch
    // waits for every batch before it, and every batch after it waits for it.
    if (std::ranges::any_of(batch->records.states(), rowsShareWords)) {
      batch->depends = std::max(batch->depends, serial);
      sharedRowsBarrier_ = serial + 1;
    } else {
      batch->depends = std::max(batch->depends, sharedRowsBarrier_);
    }
  }
  if (batch->depends <= retired_.load()) batch->depends = 0;
  if (batch->jobs.empty()) batch->jobs.push_back({});
  const u32 jobs = batch->inRecordOrder ? 1 : static_cast<u32>(batch->jobs.size());
  // The slot's last batch retired long ago (kMaxInFlight < kSlots).
  slots_[serial % kSlots].publish(serial, batch.get(), jobs);
  {
    std::lock_guard lock(mutex_);
    for (const BlockRange r : batch->reads) addInFlight(inFlightReads_, {r, 0}, serial);
    for (const GsTarget& t : batch->targets) addInFlight(inFlightWrites_, t, serial);
    queue_.push_back(std::move(batch));
  }
  // Counted once the mutex is free: workers that see it at once find the
  // job table without waiting for the GS thread.
  submitted_.store(serial + 1);
  // One sleeper: each worker that finds more than one job wakes the next,
  // so that the wake-ups' system calls are not all the GS thread's.
  wake(batchSleepers_, Wake::kOne);

  auto lag = [this] { return gs_.readoutsQueued - gs_.readoutsDone.load(); };
  auto behind = [this] { return submitted_.load() - retired_.load(); };
  if (behind() >= kMaxInFlight || lag() >= kMaxReadoutLag) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    backpressureWaits.fetch_add(1);
    gsCondition_.wait(lock, [&] { return behind() <= kResumeInFlight && lag() <= kResumeReadoutLag; });
    backpressureNs += nanosecondsSince(start);
  }
}

std::unique_ptr<GsBatch> GsScheduler::spareBatch() {
  std::unique_ptr<GsBatch> batch;
  {
    std::lock_guard lock(spareMutex_);
    if (spareBatches_.empty()) return std::make_unique<GsBatch>();
    batch = std::move(spareBatches_.back());
    spareBatches_.pop_back();
  }
  batch->clear();  // what it still holds is let go here, outside the mutex
  return batch;
}

u64 GsScheduler::dependency(std::span<const BlockRange> reads, std::span<const GsTarget> writes) {
  std::lock_guard lock(mutex_);
  return inFlightDependency(inFlightReads_, inFlightWrites_, reads, writes);
}

void GsScheduler::waitIdle() {
  // Spinning first: the workers are usually about to finish, and a sleep
  // costs the GS thread a wake-up besides.
  auto idle = [this] { return retired_.load() == submitted_.load(); };
  if (!spinFor(idle)) {
    std::unique_lock lock(mutex_);
    gsCondition_.wait(lock, idle);
  }
  pixelCount = 0;
  workerDrawNs.clear();
  for (const WorkerOwn& own : workerOwn_) {
    pixelCount += own.pixels;
    workerDrawNs.push_back(own.drawNs);
  }
  stepNs = stepNsTotal_.load();
}

void GsScheduler::addInFlight(std::vector<InFlightRange>& list, const GsTarget& target, u64 serial) {
  for (InFlightRange& entry : list) {
    if (entry.target == target) {
      ++entry.references;
      entry.serial = serial;
      return;
    }
  }
  list.push_back({target, 1, serial});
}

void GsScheduler::dropInFlight(std::vector<InFlightRange>& list, const GsTarget& target) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].target == target) {
      if (--list[i].references == 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

template <class Ready>
bool GsScheduler::spinFor(Ready ready) {
  if (ready()) return true;
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (u32 spin = 1;; ++spin) {
    if (ready()) return true;
    _mm_pause();
    if (spin % kPausesPerClockRead == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}

// Counted first, then the epoch read, then the condition tested: a change
// made after the test moves the epoch on (its maker sees the count), so the
// wait returns at once.
template <class Ready>
bool GsScheduler::waitFor(Sleepers& sleepers, Ready ready) {
  if (spinFor(ready)) return true;
  sleepers.count.fetch_add(1);
  for (;;) {
    const u32 epoch = sleepers.epoch.load();
    if (ready() || stop_.load()) break;
    sleepers.epoch.wait(epoch);
  }
  sleepers.count.fetch_sub(1);
  return !stop_.load();
}

bool GsScheduler::waitForRetired(u64 count) {
  return waitFor(progressSleepers_, [&] { return retired_.load() >= count; });
}

bool GsScheduler::waitForBand(const GsBandJob& job) {
  std::atomic<u64>& progress = bandProgress_[job.band].serial;
  return waitFor(progressSleepers_, [&] { return progress.load() >= job.needed; });
}

// Called after the change: a sleeper not yet counted tests the changed
// condition; one counted finds the epoch moved on or is woken.
void GsScheduler::wake(Sleepers& sleepers, Wake whom) {
  if (whom != Wake::kAllAsTheWorkersStop && sleepers.count.load() == 0) return;
  sleepers.epoch.fetch_add(1);
  if (whom == Wake::kOne) {
    sleepers.epoch.notify_one();
  } else {
    sleepers.epoch.notify_all();
  }
}

bool GsScheduler::claim(Slot& slot, u64 serial, u32 job) {
  std::atomic<u64>& word = slot.claims[job / kClaimBits];
  const u64 bit = u64{1} << (job % kClaimBits);
  u64 current = word.load();
  while ((current & ~kClaimBitMask) == claimTag(serial) && (current & bit) == 0) {
    if (word.compare_exchange_weak(current, current | bit)) return true;
  }
  return false;
}

void GsScheduler::runWorker(unsigned index) {
  // The pixel pipeline's conversions assume rounding to nearest and kept
  // denormals, whatever the thread that started the workers had set.
  useDefaultFloatControl();
  platform::lowerThreadPriority();
  if (hooks.workerStarts) hooks.workerStarts(index);
  for (u64 serial = 0;; ++serial) {
    if (serial >= submitted_.load()) {
      hungry_.fetch_add(1, std::memory_order_relaxed);
      const bool running = waitFor(batchSleepers_, [&] { return serial < submitted_.load(); });
      hungry_.fetch_sub(1, std::memory_order_relaxed);
      if (!running) return;
    }
    Slot& slot = slots_[serial % kSlots];
    u32 jobCount = 0;
    std::array<u8, kMaxJobs> bands{};
    GsBatch* batch = nullptr;
    // Another table there: the batch retired (done by the others meanwhile)
    // and its slot was used again. The batch stays while a job of it is
    // claimed and unfinished, and a job of a retired one cannot be claimed.
    if (!slot.read(serial, batch, jobCount, bands)) continue;
    if (jobCount > 1) wake(batchSleepers_, Wake::kOne);
    // First the worker's own bands, which keeps a band's data in one cache;
    // then whatever the others have not taken.
    for (const bool own : {true, false}) {
      for (u32 job = 0; job < jobCount; ++job) {
        if ((bandOwner(bands[job], workerCount_) == index) != own || !claim(slot, serial, job)) continue;
        // The other band of the page too, when nobody has it yet: the
        // records of both are put together and set up once.
        const bool pageMate = job + 1 < jobCount && bands[job] % kBandsPerOwnedPage == 0 &&
                              bands[job + 1] == bands[job] + 1 && claim(slot, serial, job + 1);
        if (!runJobs(*batch, serial, job, pageMate ? 2 : 1, index)) return;
        if (pageMate) ++job;
      }
    }
  }
}

bool GsScheduler::runJobs(GsBatch& batch, u64 serial, u32 job, u32 count, unsigned worker) {
  if (!waitForRetired(batch.depends)) return false;

  if (batch.step) {
    const auto start = std::chrono::steady_clock::now();
    batch.step();
    stepNsTotal_.fetch_add(nanosecondsSince(start));
  } else if (batch.inRecordOrder) {
    if (!drawInOrder(batch, serial, worker)) return false;
  } else if (!drawBands(batch, std::span(batch.jobs).subspan(job, count), serial, worker)) {
    return false;
  }
  workerOwn_[worker].pixels += pixelsWritten;
  pixelsWritten = 0;
  if (slots_[serial % kSlots].unfinished.fetch_sub(count) == count) retire(serial);
  return true;
}

bool GsScheduler::drawBands(GsBatch& batch, std::span<const GsBandJob> jobs, u64 serial, unsigned worker) {
  if (jobs.size() == 1 && jobs[0].count == 0) return true;  // the empty job of a batch that draws nowhere
  for (const GsBandJob& job : jobs) {
    if (!waitForBand(job)) return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const BandRows rows{BandRows::band(static_cast<int>(jobs.front().band)).first,
                      BandRows::band(static_cast<int>(jobs.back().band)).last};
  std::span<const u32> indices(batch.indices.data() + jobs.front().first, jobs.front().count);
  if (jobs.size() == 2) {
    // Both slices are in record order; a record drawing in both bands
    // comes once.
    const std::span<const u32> other(batch.indices.data() + jobs[1].first, jobs[1].count);
    std::vector<u32>& merged = workerOwn_[worker].mergedIndices;
    merged.clear();
    std::set_union(indices.begin(), indices.end(), other.begin(), other.end(), std::back_inserter(merged));
    indices = merged;
  }
  drawRecords(gs_, batch.records, static_cast<u32>(indices.size()), [&](u32 i) { return indices[i]; }, rows);
  workerOwn_[worker].drawNs += nanosecondsSince(start);
  for (const GsBandJob& job : jobs) bandProgress_[job.band].serial.store(serial + 1);
  wake(progressSleepers_);
  return true;
}

// Each record over all its rows, in record order, once every band is free:
// the batch reads what its own records write in other bands, or this is the
// only worker.
bool GsScheduler::drawInOrder(GsBatch& batch, u64 serial, unsigned worker) {
  for (const GsBandJob& job : batch.jobs) {
    if (job.count == 0) continue;  // no bands: a lone worker draws in order anyway
    if (!waitForBand(job)) return false;
  }
  const auto start = std::chrono::steady_clock::now();
  drawRecords(gs_, batch.records, static_cast<u32>(batch.records.size()), [](u32 i) { return i; },
              BandRows::all());
  workerOwn_[worker].drawNs += nanosecondsSince(start);
  for (const GsBandJob& job : batch.jobs) {
    if (job.count != 0) bandProgress_[job.band].serial.store(serial + 1);
  }
  wake(progressSleepers_);
  return true;
}

void GsScheduler::retire(u64 serial) {
  std::vector<std::unique_ptr<GsBatch>> finished;  // destroyed outside the mutex
  {
    std::lock_guard lock(mutex_);
    slots_[serial % kSlots].done = true;
    for (u64 front = retired_.load(); front < submitted_.load(); ++front) {
      Slot& slot = slots_[front % kSlots];
      if (!slot.done) break;
      slot.done = false;
      std::unique_ptr<GsBatch> batch = std::move(queue_.front());
      queue_.pop_front();
      for (const BlockRange r : batch->reads) dropInFlight(inFlightReads_, {r, 0});
      for (const GsTarget& t : batch->targets) dropInFlight(inFlightWrites_, t);
      // Spare before it counts as retired: whoever finds the workers idle
      // finds the batch ready for reuse.
      {
        std::lock_guard spareLock(spareMutex_);
        if (spareBatches_.size() < kSpareBatches) spareBatches_.push_back(std::move(batch));
      }
      if (batch) finished.push_back(std::move(batch));
      retired_.store(front + 1);
    }
  }
  wake(progressSleepers_);
  gsCondition_.notify_all();
}

unsigned gsWorkerCount(int freeFastCpuSets, unsigned processors, const char* environment) {
  constexpr unsigned kMaxWorkers = kGsBands;  // one per band
  constexpr unsigned kManyProcessors = 24;
  constexpr unsigned kWorkersOnMany = 8;
  unsigned count = 1;
  if (freeFastCpuSets >= 2) {
    count = static_cast<unsigned>(freeFastCpuSets - 1);
  } else if (processors >= kManyProcessors) {
    count = kWorkersOnMany;
  } else if (processors >= 3) {
    count = 3 * processors / 8;
  }
  if (environment != nullptr && *environment >= '0' && *environment <= '9') {
    // Leading digits, as the command line reads numbers; stop counting past the cap.
    u64 value = 0;
    for (const char* c = environment; *c >= '0' && *c <= '9' && value <= kMaxWorkers; ++c) {
      value = value * 10 + static_cast<u64>(*c - '0');
    }
    count = static_cast<unsigned>(std::min<u64>(value, kMaxWorkers));
  }
  return std::clamp(count, 1u, kMaxWorkers);
}
