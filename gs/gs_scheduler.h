#pragma once
// The GS workers: a pool of threads that draws the batches the GS thread hands
// over, in bands of 16 rows, and runs their steps. A band of a later batch
// waits only for the same band of earlier batches, so different bands of
// different batches are drawn at once; a batch that depends on an earlier one
// (a hazard found by the GS thread) waits for its retirement. A worker takes
// whichever job is ready from the batches in flight, its own bands first, then
// bands it drew last (whose pixels its cache holds), so that it never waits
// while another band could be drawn. Batches retire in the order they were
// handed over. The GS thread is held back while the
// workers fall too far behind.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/types.h"
#include "gs/gs_batch.h"
#include "gs/gs_worker_hooks.h"

class Gs;

class GsScheduler {
public:
  static constexpr u32 kSlots = 4096;            // a batch's serial mod kSlots
  static constexpr u64 kMaxInFlight = 1024;      // the GS thread waits at this many
  static constexpr u64 kResumeInFlight = 511;    // ... until this many remain
  static constexpr u64 kMaxReadoutLag = 3;       // read-outs behind at which it waits
  static constexpr u64 kResumeReadoutLag = 2;
  // A waiting thread spins this long before it sleeps: long enough for a
  // neighbour's short job or the next batch of a burst, short enough that
  // spinning workers leave the processors to those with work.
  static constexpr std::chrono::microseconds kSpinTime{20};
  // The GS thread waiting for the workers to finish spins this long, then
  // watches while batches keep retiring and sleeps once none has retired
  // for this long: the workers are usually near the end, and a sleep would
  // add its wake-up.
  static constexpr std::chrono::microseconds kIdleSpinTime{2000};
  static constexpr size_t kCacheLine = 64;

  explicit GsScheduler(Gs& gs);
  ~GsScheduler();  // stops and joins the workers; queued batches are not drawn
  GsScheduler(const GsScheduler&) = delete;
  GsScheduler& operator=(const GsScheduler&) = delete;

  // GS thread: hands a batch over (starting the workers with the first) and
  // waits while too many are in flight or read-outs lag.
  void submit(std::unique_ptr<GsBatch> batch);
  // GS thread: the first record of a batch has come. When every worker
  // sleeps, one is woken now: its wake-up, which takes longer than filling
  // the first batch of a frame, then overlaps the filling.
  void recordsComing();
  // GS thread: the in-flight batch that new reads and writes must wait for.
  u64 dependency(std::span<const BlockRange> reads, std::span<const GsTarget> writes);
  // GS thread: until every batch handed over has retired; then the figures.
  void waitIdle();

  // GS thread: an empty batch, a retired one when one is spare: its lists
  // keep their room, so a steady stream of batches allocates nothing and
  // writes no fresh pages.
  std::unique_ptr<GsBatch> spareBatch();

  u64 submitted() const { return submitted_.load(); }
  u64 retired() const { return retired_.load(); }
  unsigned workerCount() const { return workerCount_; }
  // Whether a worker waits, having found nothing ready to draw (never before
  // the workers start, nor with the graphics-card renderer).
  bool hungry() const { return hungry_.count.load(std::memory_order_relaxed) != 0; }
  // Whether every worker waits so (the GS thread then hands over sooner).
  bool starving() const {
    return workerCount_ != 0 && hungry_.count.load(std::memory_order_relaxed) == workerCount_;
  }

  // Set before the first batch: the number of workers (0: from the machine),
  // what they ask of the program.
  unsigned requestedWorkers = 0;
  GsWorkerHooks hooks;

  // Figures, refreshed by waitIdle (the first two as they happen).
  u64 backpressureNs = 0;
  std::atomic<u64> backpressureWaits{0};
  u64 pixelCount = 0;
  std::vector<u64> workerDrawNs;
  u64 stepNs = 0;

private:
  struct Slot;
  struct SlotView;
  // A job a worker may start: its batch's serial, its first job and how many
  // (a band and the other band of its page), and how many more jobs it saw
  // ready than it took (or, with no job, whether another worker took the one
  // it found).
  struct Pick {
    u64 serial = 0;
    u32 job = 0;
    u32 count = 1;
    GsBatch* batch = nullptr;
    u32 more = 0;
  };

  void startWorkers();
  void runWorker(unsigned index);
  // Workers asleep until something they may wait for changes (a new batch,
  // band progress, a retirement, the stop): a counter that each change moves
  // on, which idle workers watch and sleep on (a futex or its like), with the
  // number asleep, so that a change with nobody asleep costs no system call.
  // On a line of its own.
  struct alignas(kCacheLine) Changes {
    std::atomic<u32> epoch{0};
    std::atomic<u32> sleepers{0};
  };
  // Workers that found nothing ready to draw, spinning or asleep: read by the
  // GS thread at each kick of a batch big enough to hand over, so it sits
  // apart from the counters that workers read at each look for work.
  struct alignas(kCacheLine) Hungry {
    std::atomic<u32> count{0};
  };

  // Spins up to `limit` until `ready`; false when it is not.
  template <class Ready>
  bool spinFor(Ready ready, std::chrono::microseconds limit);
  // Spins, then sleeps until the changes move on from `seen`; false when the
  // workers stop.
  bool waitForChange(u32 seen);
  // After a change: moves the counter on and wakes a sleeper for each of up
  // to `jobs` jobs (0: none; the workers awake look again).
  void announce(u32 jobs);
  // A ready job of the batches from `low` on (the worker's own bands first),
  // claimed; `low` moves past batches with nothing left to claim. False when
  // nothing is ready.
  bool pick(unsigned worker, u64& low, Pick& out);
  bool ready(const SlotView& view, u32 job) const;
  bool claim(Slot& slot, u64 serial, u32 job);
  // Jobs job to job + count - 1 of the batch (a step, the batch in record
  // order, or bands next to each other), all ready.
  void runJobs(GsBatch& batch, u64 serial, u32 job, u32 count, unsigned worker);
  void drawBands(GsBatch& batch, std::span<const GsBandJob> jobs, u64 serial, unsigned worker);
  void drawInOrder(GsBatch& batch, u64 serial, unsigned worker);
  void retire(u64 serial);
  void addInFlight(std::vector<InFlightRange>& list, const GsTarget& target, u64 serial);
  void dropInFlight(std::vector<InFlightRange>& list, const GsTarget& target);

  Gs& gs_;
  unsigned workerCount_ = 0;
  std::atomic<u64> submitted_{0};
  std::atomic<u64> retired_{0};
  std::unique_ptr<Slot[]> slots_;
  GsBandTable bandLast_{};  // GS thread only
  u64 sharedRowsBarrier_ = 0;  // GS thread only: the retire count that batches wait for
  // A cache line each: a band's progress is stored as its job ends, while
  // other workers read their own bands' progress.
  struct alignas(kCacheLine) BandProgress {
    std::atomic<u64> serial{0};  // the serial + 1 of the last batch drawn in the band
    // The worker that drew it, whose cache holds the band (a hint, stored
    // without order; none before the band is first drawn).
    std::atomic<u32> drawer{~0u};
  };
  std::array<BandProgress, kGsBands> bandProgress_{};

  std::mutex mutex_;  // the queue, slots' done flags, in-flight lists
  Changes changes_;
  Hungry hungry_;
  std::condition_variable gsCondition_;  // retirement
  std::atomic<bool> stop_{false};
  std::deque<std::unique_ptr<GsBatch>> queue_;  // front: serial retired_
  std::vector<InFlightRange> inFlightReads_;
  std::vector<InFlightRange> inFlightWrites_;
  // spareBatches_: the GS thread takes them alone, retirement gives them back
  // inside mutex_ (never the other way round).
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<GsBatch>> spareBatches_;

  // What each worker keeps for itself, a cache line apart: figures written
  // as each job ends would otherwise move a line shared by all of them. Read
  // by others once all work has retired.
  struct alignas(kCacheLine) WorkerOwn {
    u64 pixels = 0;
    u64 drawNs = 0;
    std::vector<u32> mergedIndices;  // the records of two bands drawn at once
  };
  std::vector<WorkerOwn> workerOwn_;
  std::atomic<u64> stepNsTotal_{0};
  std::vector<std::thread> threads_;
};
