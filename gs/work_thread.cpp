/*
 * Runs one consumer thread that drains byte batches a single producer builds in `open`. push
 * appends a header and its payload quadwords to `open`, and flush moves `open` into queue_ under
 * mutex_, blocking while queuedBytes_ has reached queueLimit_. run pops each batch, calls handler_
 * on every record with the lock released, then gives the emptied buffer back to spare_ and counts
 * it in done_. sent_ and done_ let waitIdle and waitUntil wait for the consumer, and stop flushes,
 * sets stopping_ and joins. thread_ is declared last, so it is initialised last and run starts
 * only after every other member exists.
 */
#include "gs/work_thread.h"

#include <cstring>
#include <utility>

WorkThread::WorkThread(std::string threadName, bool pinned, Handler handler, std::function<void()> batchDone,
                       u64 queueLimit, size_t batchLimit, StartHook onStart)
    : name(std::move(threadName)),
      pin(pinned),
      handler_(std::move(handler)),
      batchDone_(std::move(batchDone)),
      onStart_(std::move(onStart)),
      queueLimit_(queueLimit),
      batchLimit_(batchLimit),
      thread_([this] { run(); }) {}

void WorkThread::push(u32 type, u64 data, std::span<const u128> first, std::span<const u128> second, u32 value) {
  Header header;
  header.type = type;
  header.count = static_cast<u32>(first.size() + second.size());
  header.value = value;
  header.data = data;
  size_t at = open.size();
  // The size grows by the header plus both pieces: a record of 3 + 1 quadwords adds 32 + 64 = 96
  // bytes. The copies use open.data() only after the resize, which may have moved the buffer.
  open.resize(at + sizeof(header) + first.size_bytes() + second.size_bytes());
  std::memcpy(open.data() + at, &header, sizeof(header));
  at += sizeof(header);
  if (!first.empty()) std::memcpy(open.data() + at, first.data(), first.size_bytes());
  at += first.size_bytes();
  if (!second.empty()) std::memcpy(open.data() + at, second.data(), second.size_bytes());
  // The test comes after the append, so a batch may pass batchLimit_ by up to one record.
  if (open.size() >= batchLimit_) flush();
}

void WorkThread::flush() {
  if (open.empty()) return;
  {
    std::unique_lock lock(mutex_);
    // The limit is tested before the batch joins, so the queue may pass it by one batch.
    ++held_;
    // run notifies doneCondition_ after lowering queuedBytes_, which is what releases a producer
    // waiting here.
    doneCondition_.wait(lock, [this] { return queuedBytes_ < queueLimit_; });
    --held_;
    queuedBytes_ += open.size();
    queue_.push(std::move(open));
    ++sent_;
    // A spare buffer keeps its earlier capacity, so later pushes rarely reallocate; without a
    // spare, `open` starts empty again.
    if (spare_.empty()) {
      open = std::vector<u8>();
    } else {
      open = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // The notify comes after the lock is released, so the woken thread can take the mutex at once.
  wakeCondition_.notify_one();
}

bool WorkThread::waitIdle() {
  std::unique_lock lock(mutex_);
  bool waited = false;
  // Loops because doneCondition_ is also notified for batches that leave sent_ and done_ still
  // apart.
  while (sent_ != done_) {
    doneCondition_.wait(lock);
    waited = true;
  }
  return waited;
}

void WorkThread::stop() {
  // Not joinable means the thread was already joined, so a second stop, such as the destructor's
  // after an explicit one, does nothing.
  if (!thread_.joinable()) return;
  flush();
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the mutex so that run's wait predicate cannot miss it.
    stopping_ = true;
  }
  wakeCondition_.notify_one();
  thread_.join();
}

unsigned WorkThread::heldProducers() {
  std::lock_guard lock(mutex_);
  return held_;
}

u64 WorkThread::batchesSent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

u64 WorkThread::batchesDone() {
  std::lock_guard lock(mutex_);
  return done_;
}

platform::ThreadHandle WorkThread::handle() {
  std::lock_guard lock(mutex_);
  return handle_;
}

void WorkThread::run() {
  if (onStart_) onStart_(name, pin);
  std::unique_lock lock(mutex_);
  handle_ = platform::currentThreadQueryHandle();
  for (;;) {
    wakeCondition_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    // A queued batch is always finished before the thread ends.
    if (queue_.empty()) return;
    std::vector<u8> batch = queue_.pop();
    // The handler runs unlocked, so the producer can keep flushing into the queue meanwhile.
    lock.unlock();

    // Stops once fewer than 32 bytes remain, so a partial header is never read.
    for (size_t at = 0; at + sizeof(Header) <= batch.size();) {
      Header header;
      std::memcpy(&header, batch.data() + at, sizeof(header));
      const u8* payload = batch.data() + at + sizeof(header);
      handler_(header, reinterpret_cast<const u128*>(payload));
      // Each record spans its header plus count quadwords: count 2 advances 32 + 32 = 64 bytes.
      at += sizeof(header) + size_t{header.count} * sizeof(u128);
    }
    if (batchDone_) batchDone_();

    lock.lock();
    queuedBytes_ -= batch.size();
    // clear keeps the allocation, which a later flush hands back to the producer.
    batch.clear();
    spare_.push_back(std::move(batch));
    ++done_;
    // notify_all, since both producers held by the limit and waitIdle or waitUntil callers wait on
    // this condition.
    doneCondition_.notify_all();
  }
}
