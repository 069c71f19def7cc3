#pragma once
// A consumer thread fed by exactly one producer. The producer appends records
// (a 32-byte header, then `count` quadwords) to its open batch without a lock
// and hands the whole batch over at points of its choosing; the thread walks
// each batch in order and gives the emptied buffer back for reuse.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/types.h"
#include "gs/batch_ring.h"
#include "platform/threads.h"

class WorkThread {
public:
  struct Header {
    u32 type = 0;
    u32 count = 0;  // payload quadwords that follow
    u32 value = 0;
    u32 reserved0 = 0;
    u64 data = 0;
    u64 reserved1 = 0;
  };
  static_assert(sizeof(Header) == 32);

  using Handler = std::function<void(const Header&, const u128* payload)>;
  // Run first on the new thread, with the thread's name and whether it is to
  // be pinned: placement and profiling belong to the program, not to here.
  using StartHook = std::function<void(const std::string& name, bool pin)>;

  // A producer waits while this many bytes are queued.
  static constexpr u64 kQueueLimit = u64{64} << 20;
  // The open batch is handed over once it holds this many bytes, so a long
  // transfer between two hand-over points cannot grow it without bound.
  static constexpr size_t kBatchLimit = size_t{8} << 20;

  WorkThread(std::string name, bool pin, Handler handler, std::function<void()> batchDone,
             u64 queueLimit = kQueueLimit, size_t batchLimit = kBatchLimit, StartHook onStart = nullptr);
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;
  ~WorkThread() { stop(); }

  // Producer only: appends one record to the open batch.
  void push(u32 type, u64 data, const u128* payload, u32 count, u32 value = 0) {
    push(type, data, std::span<const u128>(payload, count), {}, value);
  }
  // The same with a payload in two pieces, `first` then `second`.
  void push(u32 type, u64 data, std::span<const u128> first, std::span<const u128> second, u32 value);
  // Producer only: hands the open batch to the thread; an empty one is not queued.
  void flush();
  // Blocks until every batch handed over is finished; true when it had to wait.
  // Records still in the open batch do not count.
  bool waitIdle();
  // Flushes, lets the thread finish every queued batch and joins it.
  void stop();

  // Waits on the batch-done condition, under the thread's mutex, until `ready`.
  template <class Ready>
  void waitUntil(Ready ready) {
    std::unique_lock lock(mutex_);
    doneCondition_.wait(lock, ready);
  }

  // Producers now held back by the queue limit.
  unsigned heldProducers();
  // Batches handed over and finished so far.
  u64 batchesSent();
  u64 batchesDone();

  // The thread, for its CPU time; empty until it has started.
  platform::ThreadHandle handle();

  const std::string name;
  const bool pin;
  std::vector<u8> open;  // the producer's open batch

private:
  void run();

  Handler handler_;
  std::function<void()> batchDone_;
  StartHook onStart_;
  platform::ThreadHandle handle_;
  const u64 queueLimit_;
  const size_t batchLimit_;
  std::mutex mutex_;
  std::condition_variable wakeCondition_;  // the thread waits on it
  std::condition_variable doneCondition_;  // producers and waiters wait on it
  BatchRing queue_;
  std::vector<std::vector<u8>> spare_;  // emptied batches kept for reuse
  u64 queuedBytes_ = 0;
  u64 sent_ = 0;
  u64 done_ = 0;
  unsigned held_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};
