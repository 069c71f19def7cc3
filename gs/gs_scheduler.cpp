#include "gs/gs_scheduler.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/float_control.h"
#include "gs/gs.h"
#include "platform/threads.h"
#include "platform/word_wait.h"

namespace {

constexpr u32 kMaxJobs = 128;  // one per band
constexpr u32 kClaimBits = 32;
constexpr u32 kClaimWords = kMaxJobs / kClaimBits;
constexpr u64 kClaimBitMask = 0xFFFFFFFF;
// Enough for a frame's batches in flight: a batch made afresh takes fresh
// memory for its records, which the GS thread then faults in page by page.
constexpr size_t kSpareBatches = 32;
constexpr u32 kPrefetchAhead = 6;  // kicks
// A band job's first kicks, asked for all at once before it draws: they lie
// far apart, where the GS thread's streaming stores left them, and fetched
// only a few ahead of drawing they were often still missing when drawn (the
// record loop's stalls fell by about half).
constexpr size_t kJobPrefetchKicks = 512;
constexpr u32 kPausesPerClockRead = 16;
// Batches past the first with a job left to claim that a worker looks at
// for a ready job.
constexpr u64 kLookAhead = 64;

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
// reused slot sees it has changed and passes on (that batch has retired).
// The table holds what a worker needs to know whether a job is ready before
// it claims it: the batch's dependency and, per band, how far back the
// band's previous batch lies. The claim words and the count of unfinished
// jobs change by atomic operations; `done` is kept under the mutex.
struct GsScheduler::Slot {
  static constexpr u64 kBeingWritten = ~u64{0};

  std::atomic<u64> published{kBeingWritten};  // the serial the job table is of
  std::atomic<GsBatch*> batch{nullptr};
  std::atomic<u64> depends{0};
  std::atomic<u32> jobCount{0};  // claimable jobs: one for a batch drawn in record order by one worker
  std::atomic<u32> bandCount{0};  // its bands, which the one job of a batch in record order waits for too
  std::array<std::atomic<u8>, kMaxJobs> bands{};
  // serial + 1 - the band's needed progress; 0 when it needs none (or the
  // batch it waits for lies so far back that it has retired).
  std::array<std::atomic<u16>, kMaxJobs> behind{};
  std::array<std::atomic<u64>, kClaimWords> claims{};
  std::atomic<u32> unfinished{0};
  bool done = false;

  // GS thread: the job table of `serial`.
  void publish(u64 serial, GsBatch* batchOf, u32 jobs) {
    published.store(kBeingWritten, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    batch.store(batchOf, std::memory_order_relaxed);
    depends.store(batchOf->depends, std::memory_order_relaxed);
    jobCount.store(jobs, std::memory_order_relaxed);
    const u32 bandJobs = static_cast<u32>(batchOf->jobs.size());
    bandCount.store(bandJobs, std::memory_order_relaxed);
    for (u32 j = 0; j < bandJobs; ++j) {
      const GsBandJob& job = batchOf->jobs[j];
      const u64 back = job.needed == 0 ? 0 : serial + 1 - job.needed;
      bands[j].store(static_cast<u8>(job.band), std::memory_order_relaxed);
      behind[j].store(back <= kMaxBehind ? static_cast<u16>(back) : 0, std::memory_order_relaxed);
    }
    unfinished.store(jobs, std::memory_order_relaxed);
    for (std::atomic<u64>& word : claims) word.store(claimTag(serial), std::memory_order_relaxed);
    published.store(serial, std::memory_order_release);
  }

private:
  // A batch this far back has retired: at most kMaxInFlight are in flight.
  static constexpr u64 kMaxBehind = 0xFFFF;
  static_assert(kMaxBehind > GsScheduler::kMaxInFlight);
};

// What a worker read of a slot's job table.
struct GsScheduler::SlotView {
  GsBatch* batch = nullptr;
  u64 depends = 0;
  u32 jobs = 0;
  u32 bandJobs = 0;
  u32 unclaimed[kClaimWords] = {};  // a bit per job not yet claimed
  std::array<u8, kMaxJobs> bands;
  std::array<u64, kMaxJobs> needed;

  // The job table of `serial`; false when the slot holds another (that batch
  // has retired and the slot was used again).
  bool read(const Slot& slot, u64 serial) {
    if (slot.published.load(std::memory_order_acquire) != serial) return false;
    batch = slot.batch.load(std::memory_order_relaxed);
    depends = slot.depends.load(std::memory_order_relaxed);
    jobs = slot.jobCount.load(std::memory_order_relaxed);
    bandJobs = slot.bandCount.load(std::memory_order_relaxed);
    for (u32 j = 0; j < bandJobs; ++j) {
      bands[j] = slot.bands[j].load(std::memory_order_relaxed);
      const u16 back = slot.behind[j].load(std::memory_order_relaxed);
      needed[j] = back == 0 ? 0 : serial + 1 - back;
    }
    for (u32 w = 0; w * kClaimBits < jobs; ++w) {
      const u64 word = slot.claims[w].load(std::memory_order_relaxed);
      const u32 inWord = std::min(jobs - w * kClaimBits, kClaimBits);
      const u32 all = inWord == kClaimBits ? ~0u : (1u << inWord) - 1;
      unclaimed[w] = (word & ~kClaimBitMask) == claimTag(serial) ? all & ~static_cast<u32>(word) : 0;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return slot.published.load(std::memory_order_relaxed) == serial;
  }

  bool anyUnclaimed() const {
    for (u32 w = 0; w * kClaimBits < jobs; ++w) {
      if (unclaimed[w] != 0) return true;
    }
    return false;
  }
  bool isUnclaimed(u32 job) const { return (unclaimed[job / kClaimBits] >> (job % kClaimBits) & 1) != 0; }
};

GsScheduler::GsScheduler(Gs& gs) : gs_(gs), slots_(std::make_unique<Slot[]>(kSlots)) {}

GsScheduler::~GsScheduler() {
  stop_.store(true);
  changes_.epoch.fetch_add(1);
  platform::wakeAllOnWord(changes_.epoch);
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
  // One sleeper: a worker that finds more jobs ready than it takes wakes
  // the others, so that the wake-ups' system calls are not all the GS
  // thread's.
  announce(1);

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

void GsScheduler::recordsComing() {
  if (workerCount_ != 0 && changes_.sleepers.load(std::memory_order_relaxed) == workerCount_) announce(1);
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
  // Spinning first, longer than a worker: the workers are usually about to
  // finish, a sleep costs the GS thread a wake-up besides (near 0.1 ms on a
  // busy machine), and the GS thread has nothing else to do.
  auto idle = [this] { return retired_.load() == submitted_.load(); };
  if (!spinFor(idle, kIdleSpinTime)) {
    // Drawing outlasted the spin (a long frame, or a busy machine). While
    // batches keep retiring the end is near, so the GS thread keeps watching,
    // yielding its processor between short spins to any thread that waits
    // for one (a yield is a system call: not at every look); it sleeps once
    // none has retired for kIdleSpinTime.
    u64 seen = retired_.load();
    auto until = std::chrono::steady_clock::now() + kIdleSpinTime;
    while (!spinFor(idle, kSpinTime)) {
      const auto now = std::chrono::steady_clock::now();
      const u64 retired = retired_.load();
      if (retired != seen) {
        seen = retired;
        until = now + kIdleSpinTime;
      } else if (now >= until) {
        break;
      }
      std::this_thread::yield();
    }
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
bool GsScheduler::spinFor(Ready ready, std::chrono::microseconds limit) {
  if (ready()) return true;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (u32 spin = 1;; ++spin) {
    if (ready()) return true;
    _mm_pause();
    if (spin % kPausesPerClockRead == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}

// Counted first, then the counter read: a change made after the worker last
// looked moves the counter on (and its maker sees the count), so the sleep
// ends at once.
bool GsScheduler::waitForChange(u32 seen) {
  auto moved = [&] { return changes_.epoch.load() != seen || stop_.load(); };
  if (!spinFor(moved, kSpinTime)) {
    changes_.sleepers.fetch_add(1);
    platform::waitOnWord(changes_.epoch, seen);
    changes_.sleepers.fetch_sub(1);
  }
  return !stop_.load();
}

// Called after the change: a worker not yet asleep sees the counter move; one
// asleep is counted, and woken. All the sleepers that the jobs need are woken
// at once: each wake-up takes a while, and a chain of them, one waking the
// next, would leave the last worker idle the longer.
void GsScheduler::announce(u32 jobs) {
  changes_.epoch.fetch_add(1);
  if (jobs == 0) return;
  const u32 asleep = changes_.sleepers.load();
  if (asleep != 0) platform::wakeOnWord(changes_.epoch, std::min(jobs, asleep));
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

// Its batch has no dependency left and its bands have drawn the batches
// before it; the one job of a batch drawn in record order waits for all its
// bands.
bool GsScheduler::ready(const SlotView& view, u32 job) const {
  if (view.depends > retired_.load()) return false;
  auto drawn = [&](u32 j) { return bandProgress_[view.bands[j]].serial.load() >= view.needed[j]; };
  if (view.jobs == 1) {
    for (u32 j = 0; j < view.bandJobs; ++j) {
      if (!drawn(j)) return false;
    }
    return true;
  }
  return drawn(job);
}

bool GsScheduler::pick(unsigned worker, u64& low, Pick& out) {
  const u64 submitted = submitted_.load();
  struct Found {
    u64 serial;
    u32 job;
  };
  std::optional<Found> own, warm, other;
  u32 readyJobs = 0;
  bool settled = true;  // no batch from `low` to here has a job left to claim
  SlotView view;
  // The window moves with `low`: one fixed from the `low` of a worker that
  // has been drawing a while could end short of every batch left to claim,
  // and the worker would sleep past the job that its own band made ready.
  for (u64 serial = low; serial < std::min(submitted, low + kLookAhead) && !(own && readyJobs > 1); ++serial) {
    if (!view.read(slots_[serial % kSlots], serial) || !view.anyUnclaimed()) {
      if (settled) low = serial + 1;
      continue;
    }
    settled = false;
    for (u32 job = 0; job < view.jobs; ++job) {
      if (!view.isUnclaimed(job) || !ready(view, job)) continue;
      ++readyJobs;
      const u32 band = view.bands[job];
      if (!own && bandOwner(band, workerCount_) == worker) {
        own = Found{serial, job};
      } else if (!warm && bandProgress_[band].drawer.load(std::memory_order_relaxed) == worker) {
        warm = Found{serial, job};
      }
      if (!other) other = Found{serial, job};
    }
  }
  // Another's band that this worker drew last comes before the rest: its
  // pixels are still in this core's cache (a band drawn on a core whose
  // cache does not hold it took about 1.7 times as long), and a band that
  // a worker with time to spare takes again and again so moves to it.
  const std::optional<Found> found = own ? own : warm ? warm : other;
  out = {};
  if (!found) return false;
  Slot& slot = slots_[found->serial % kSlots];
  // Read again for the job found: its batch may have retired since.
  if (!view.read(slot, found->serial) || !claim(slot, found->serial, found->job)) {
    out.more = 1;  // another worker took it: look again at once
    return false;
  }
  const u32 job = found->job;
  // The other band of the page too, when it is ready and nobody has it yet:
  // the records of both are put together and set up once.
  const bool pageMate = job + 1 < view.jobs && view.bands[job] % kBandsPerOwnedPage == 0 &&
                        view.bands[job + 1] == view.bands[job] + 1 && view.isUnclaimed(job + 1) &&
                        ready(view, job + 1) && claim(slot, found->serial, job + 1);
  const u32 count = pageMate ? 2 : 1;
  out = {found->serial, job, count, view.batch, readyJobs > count ? readyJobs - count : 0};
  return true;
}

void GsScheduler::runWorker(unsigned index) {
  // The pixel pipeline's conversions assume rounding to nearest and kept
  // denormals, whatever the thread that started the workers had set.
  useDefaultFloatControl();
  platform::lowerThreadPriority();
  if (hooks.workerStarts) hooks.workerStarts(index);
  u64 low = 0;  // the serials below have no job left to claim
  // Counted hungry from a look that found nothing until a job is taken: a
  // worker woken ahead of a batch, looking again before it comes, still
  // counts, so the GS thread hands the batch over as soon as it would have.
  bool hungry = false;
  auto setHungry = [&](bool now) {
    if (now == hungry) return;
    hungry = now;
    if (now) {
      hungry_.count.fetch_add(1, std::memory_order_relaxed);
    } else {
      hungry_.count.fetch_sub(1, std::memory_order_relaxed);
    }
  };
  for (;;) {
    // Read before looking: whatever changes after it moves the counter on.
    const u32 seen = changes_.epoch.load();
    if (stop_.load()) break;
    Pick found;
    if (pick(index, low, found)) {
      setHungry(false);
      if (found.more != 0) announce(found.more);
      runJobs(*found.batch, found.serial, found.job, found.count, index);
      continue;
    }
    if (found.more != 0) continue;
    setHungry(true);
    if (!waitForChange(seen)) break;
  }
  setHungry(false);
}

void GsScheduler::runJobs(GsBatch& batch, u64 serial, u32 job, u32 count, unsigned worker) {
  if (batch.step) {
    const auto start = std::chrono::steady_clock::now();
    batch.step();
    stepNsTotal_.fetch_add(nanosecondsSince(start));
  } else if (batch.inRecordOrder) {
    drawInOrder(batch, serial, worker);
  } else {
    drawBands(batch, std::span(batch.jobs).subspan(job, count), serial, worker);
  }
  workerOwn_[worker].pixels += pixelsWritten;
  pixelsWritten = 0;
  if (slots_[serial % kSlots].unfinished.fetch_sub(count) == count) {
    retire(serial);
  } else {
    announce(0);  // band progress: the workers awake look again
  }
}

void GsScheduler::drawBands(GsBatch& batch, std::span<const GsBandJob> jobs, u64 serial, unsigned worker) {
  if (jobs.size() == 1 && jobs[0].count == 0) return;  // the empty job of a batch that draws nowhere
  const auto start = std::chrono::steady_clock::now();
  const BandRows rows{BandRows::band(static_cast<int>(jobs.front().band)).first,
                      BandRows::band(static_cast<int>(jobs.back().band)).last};
  std::span<const u32> indices(batch.indices.data() + jobs.front().first, jobs.front().count);
  if (jobs.size() == 2) {
    // Both slices are in record order; a record drawing in both bands
    // comes once.
    const std::span<const u32> other(batch.indices.data() + jobs[1].first, jobs[1].count);
    std::vector<u32>& merged = workerOwn_[worker].mergedIndices;
    mergeBandIndices(indices, other, merged);
    indices = merged;
  }
  for (const u32 i : indices.first(std::min(indices.size(), kJobPrefetchKicks))) prefetchKick(batch.records.kick(i));
  drawRecords(gs_, batch.records, static_cast<u32>(indices.size()), [&](u32 i) { return indices[i]; }, rows);
  workerOwn_[worker].drawNs += nanosecondsSince(start);
  for (const GsBandJob& job : jobs) {
    bandProgress_[job.band].drawer.store(worker, std::memory_order_relaxed);
    bandProgress_[job.band].serial.store(serial + 1);
  }
}

// Each record over all its rows, in record order, once every band is free:
// the batch reads what its own records write in other bands, or this is the
// only worker.
void GsScheduler::drawInOrder(GsBatch& batch, u64 serial, unsigned worker) {
  const auto start = std::chrono::steady_clock::now();
  drawRecords(gs_, batch.records, static_cast<u32>(batch.records.size()), [](u32 i) { return i; },
              BandRows::all());
  workerOwn_[worker].drawNs += nanosecondsSince(start);
  for (const GsBandJob& job : batch.jobs) {
    if (job.count != 0) bandProgress_[job.band].serial.store(serial + 1);
  }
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
  announce(0);  // the workers awake look again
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
