#include "gs/work_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a handler until the test opens it.
class Gate {
public:
  void pass() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    condition_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool open_ = false;
};

constexpr size_t kEmptyRecord = sizeof(WorkThread::Header);

// Collects the `data` field of every record, in the order handled.
struct Collector {
  std::vector<u64> seen;  // written by the work thread, read after waitIdle or destruction
  WorkThread::Handler handler() {
    return [this](const WorkThread::Header& h, const u128*) { seen.push_back(h.data); };
  }
};

TEST(WorkThread, EmptyFlushQueuesNothing) {
  Collector c;
  WorkThread thread("test", false, c.handler(), nullptr);
  thread.flush();
  EXPECT_EQ(thread.batchesSent(), 0u);
  EXPECT_FALSE(thread.waitIdle());
}

TEST(WorkThread, WaitIdleIgnoresTheOpenBatch) {
  Collector c;
  WorkThread thread("test", false, c.handler(), nullptr);
  thread.push(1, 7, nullptr, 0);
  EXPECT_FALSE(thread.waitIdle());
  EXPECT_EQ(thread.batchesSent(), 0u);
  EXPECT_EQ(thread.open.size(), kEmptyRecord);
}

TEST(WorkThread, RecordsKeepTheirOrderAndPayload) {
  std::vector<u64> sums;
  WorkThread thread("test", false,
                    [&](const WorkThread::Header& h, const u128* payload) {
                      u64 sum = h.data * 1000 + h.value;
                      for (u32 i = 0; i < h.count; ++i) sum += payload[i].ud[0] + payload[i].ud[1];
                      sums.push_back(sum);
                    },
                    nullptr);
  std::vector<u64> expected;
  for (u32 i = 0; i < 100; ++i) {
    std::vector<u128> payload(i % 5);
    u64 sum = u64{i} * 1000 + 3;
    for (u32 q = 0; q < payload.size(); ++q) {
      payload[q].ud[0] = i + q;
      payload[q].ud[1] = 2 * q;
      sum += i + 3 * q;
    }
    expected.push_back(sum);
    thread.push(0, i, payload.data(), static_cast<u32>(payload.size()), 3);
    if (i % 7 == 6) thread.flush();
  }
  thread.flush();
  thread.waitIdle();
  EXPECT_EQ(sums, expected);
  EXPECT_EQ(thread.batchesSent(), thread.batchesDone());
}

TEST(WorkThread, DestructionFinishesQueuedAndOpenRecords) {
  Gate gate;
  std::vector<u64> seen;
  {
    WorkThread thread("test", false,
                      [&](const WorkThread::Header& h, const u128*) {
                        gate.pass();
                        seen.push_back(h.data);
                      },
                      nullptr);
    for (u64 i = 0; i < 10; ++i) {
      thread.push(0, i, nullptr, 0);
      if (i != 9) thread.flush();  // the last record stays in the open batch
    }
    EXPECT_LT(thread.batchesDone(), 9u);  // the first record is still held at the gate
    gate.open();
  }
  EXPECT_EQ(seen, (std::vector<u64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(WorkThread, ProducerWaitsAtTheQueueLimit) {
  Gate gate;
  Collector c;
  // Room for two empty records: the third hand-over waits.
  WorkThread thread(
      "test", false,
      [&](const WorkThread::Header& h, const u128*) {
        gate.pass();
        c.seen.push_back(h.data);
      },
      nullptr, 2 * kEmptyRecord);
  std::thread producer([&] {
    for (u64 i = 0; i < 3; ++i) {
      thread.push(0, i, nullptr, 0);
      thread.flush();
    }
  });
  while (thread.heldProducers() == 0) std::this_thread::yield();
  EXPECT_EQ(thread.batchesSent(), 2u);
  EXPECT_EQ(thread.batchesDone(), 0u);
  gate.open();
  producer.join();
  thread.waitIdle();
  EXPECT_EQ(thread.batchesSent(), 3u);
  EXPECT_EQ(c.seen, (std::vector<u64>{0, 1, 2}));
}

TEST(WorkThread, FullOpenBatchIsHandedOver) {
  Collector c;
  WorkThread thread("test", false, c.handler(), nullptr, WorkThread::kQueueLimit, 2 * kEmptyRecord);
  thread.push(0, 1, nullptr, 0);
  EXPECT_EQ(thread.batchesSent(), 0u);
  thread.push(0, 2, nullptr, 0);
  EXPECT_EQ(thread.batchesSent(), 1u);
  EXPECT_TRUE(thread.open.empty());
  thread.waitIdle();
  EXPECT_EQ(c.seen, (std::vector<u64>{1, 2}));
}

// Two threads chained as the graphics side chains them: the first forwards
// some records and makes new ones in their place, and hands everything over
// after each of its batches. Order holds across both.
TEST(WorkThread, OrderHoldsThroughTwoChainedThreads) {
  Collector last;
  WorkThread second("second", false, last.handler(), nullptr);
  WorkThread first(
      "first", false,
      [&](const WorkThread::Header& h, const u128*) {
        if (h.type == 0) {
          second.push(0, h.data, nullptr, 0);  // forwarded
        } else {
          second.push(1, h.data * 10, nullptr, 0);  // made on the first thread
          second.push(1, h.data * 10 + 1, nullptr, 0);
        }
      },
      [&] { second.flush(); });
  std::vector<u64> expected;
  for (u64 i = 0; i < 200; ++i) {
    const u32 type = i % 3 == 0 ? 1 : 0;
    first.push(type, i, nullptr, 0);
    if (type == 1) {
      expected.insert(expected.end(), {i * 10, i * 10 + 1});
    } else {
      expected.push_back(i);
    }
    if (i % 11 == 0) first.flush();
  }
  first.flush();
  first.waitIdle();
  second.waitIdle();
  EXPECT_EQ(last.seen, expected);
}

// The program's start hook runs on the new thread before its first record,
// with the thread's name and pin; the handle names that thread.
TEST(WorkThread, StartHookRunsOnTheThreadAndTheHandleNamesIt) {
  std::string startedName;
  bool startedPin = false;
  std::thread::id startedOn;
  std::thread::id handledOn;
  platform::ThreadHandle handledHandle;
  WorkThread thread(
      "graphics (test)", true,
      [&](const WorkThread::Header&, const u128*) {
        handledOn = std::this_thread::get_id();
        handledHandle = platform::currentThreadQueryHandle();
      },
      nullptr, WorkThread::kQueueLimit, WorkThread::kBatchLimit,
      [&](const std::string& name, bool pin) {
        startedName = name;
        startedPin = pin;
        startedOn = std::this_thread::get_id();
      });
  thread.push(0, 0, nullptr, 0);
  thread.flush();
  thread.waitIdle();
  EXPECT_EQ(startedName, "graphics (test)");
  EXPECT_TRUE(startedPin);
  EXPECT_EQ(startedOn, handledOn);
  EXPECT_NE(startedOn, std::this_thread::get_id());
  const platform::ThreadHandle handle = thread.handle();
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.id, handledHandle.id);
  EXPECT_EQ(handle.clock, handledHandle.clock);
  EXPECT_NE(handle.id, platform::currentThreadQueryHandle().id);
}

}  // namespace
