// Speed of the graphics work threads: transfers of 4,096 quadwords pushed by
// the emulation thread, forwarded by the VU1 thread and summed by a GS handler,
// against the same push, forward and sum inline on one thread (at least 0.1 of
// its rate on 4 or more processors); and the allocations of each round, which
// once the batches have grown must be none. A first round grows them: its GS
// handler holds its first record until both producers are held back at the
// queue limit, so that each thread has as many batches as can ever be in flight.
// Run a release build: build/release/bench/bench_work_threads
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "gs/work_thread.h"

namespace {

std::atomic<u64> allocations{0};

}  // namespace

// Every allocation of the program is counted.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr u32 kQuadwords = 4096;  // one transfer
constexpr u32 kTransfers = 4096;  // one round: 256 MiB of payload
constexpr int kRounds = 4;
constexpr u32 kPathRecord = 2;  // the GIF PATH3 record type

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

u64 sumOf(const u128* payload, u32 count) {
  u64 sum = 0;
  for (u32 i = 0; i < count; ++i) sum += payload[i].ud[0] + payload[i].ud[1];
  return sum;
}

// The graphics side's two threads as the hub chains them: the first forwards
// every record into the second's open batch and hands it over after each batch.
struct ThreadedChain {
  u64 sum = 0;  // the GS thread's; read after both are idle
  std::atomic<bool> holdFirst{false};
  WorkThread gs{"graphics (GS)", false,
                [this](const WorkThread::Header& h, const u128* p) {
                  if (holdFirst.exchange(false)) {
                    while (gs.heldProducers() == 0 || vu1.heldProducers() == 0) std::this_thread::yield();
                  }
                  sum += sumOf(p, h.count);
                },
                nullptr};
  WorkThread vu1{"graphics (VU1)", false,
                 [this](const WorkThread::Header& h, const u128* p) { gs.push(h.type, h.data, p, h.count, h.value); },
                 [this] { gs.flush(); }};

  void round(const std::vector<u128>& transfer) {
    for (u32 i = 0; i < kTransfers; ++i) {
      vu1.push(kPathRecord, 0, transfer.data(), kQuadwords);
      vu1.flush();  // the end of a transfer
    }
    vu1.waitIdle();
    gs.waitIdle();
  }
};

// The same records written, walked, copied and summed on the calling thread.
struct InlineChain {
  u64 sum = 0;
  std::vector<u8> open, forwarded;

  static void append(std::vector<u8>& batch, const WorkThread::Header& header, const u128* payload) {
    const size_t at = batch.size();
    batch.resize(at + sizeof(header) + size_t{header.count} * sizeof(u128));
    std::memcpy(batch.data() + at, &header, sizeof(header));
    std::memcpy(batch.data() + at + sizeof(header), payload, size_t{header.count} * sizeof(u128));
  }
  template <class Handler>
  static void walk(const std::vector<u8>& batch, Handler handler) {
    for (size_t at = 0; at < batch.size();) {
      WorkThread::Header header;
      std::memcpy(&header, batch.data() + at, sizeof(header));
      handler(header, reinterpret_cast<const u128*>(batch.data() + at + sizeof(header)));
      at += sizeof(header) + size_t{header.count} * sizeof(u128);
    }
  }

  void round(const std::vector<u128>& transfer) {
    WorkThread::Header header;
    header.type = kPathRecord;
    header.count = kQuadwords;
    for (u32 i = 0; i < kTransfers; ++i) {
      append(open, header, transfer.data());
      walk(open, [&](const WorkThread::Header& h, const u128* p) { append(forwarded, h, p); });
      walk(forwarded, [&](const WorkThread::Header& h, const u128* p) { sum += sumOf(p, h.count); });
      open.clear();
      forwarded.clear();
    }
  }
};

}  // namespace

int main() {
  std::vector<u128> transfer(kQuadwords);
  for (u32 i = 0; i < kQuadwords; ++i) {
    transfer[i].ud[0] = u64{i} * 0x9E37'79B9'7F4A'7C15ull;
    transfer[i].ud[1] = ~transfer[i].ud[0];
  }
  const u64 expected = sumOf(transfer.data(), kQuadwords) * kTransfers;

  ThreadedChain threaded;
  threaded.holdFirst = true;
  const u64 beforeGrowth = allocations.load();
  threaded.round(transfer);
  const u64 growth = allocations.load() - beforeGrowth;
  InlineChain inlined;
  double threadedBest = 1e9, inlineBest = 1e9;
  std::vector<u64> roundAllocations;
  bool sumsRight = threaded.sum == expected;
  for (int round = 0; round < kRounds; ++round) {
    threaded.sum = 0;
    const u64 before = allocations.load();
    auto start = std::chrono::steady_clock::now();
    threaded.round(transfer);
    threadedBest = std::min(threadedBest, seconds(std::chrono::steady_clock::now() - start));
    roundAllocations.push_back(allocations.load() - before);
    sumsRight = sumsRight && threaded.sum == expected;

    inlined.sum = 0;
    start = std::chrono::steady_clock::now();
    inlined.round(transfer);
    inlineBest = std::min(inlineBest, seconds(std::chrono::steady_clock::now() - start));
    sumsRight = sumsRight && inlined.sum == expected;
  }

  const double threadedRate = kTransfers / threadedBest, inlineRate = kTransfers / inlineBest;
  std::printf("transfers of %u quadwords per second: through both threads %.0f, inline on one thread %.0f, "
              "ratio %.2f (at least 0.1 with 4 or more processors; this machine has %u)\n",
              kQuadwords, threadedRate, inlineRate, threadedRate / inlineRate, std::thread::hardware_concurrency());
  std::printf("allocations through the threads: %llu while the batches grew, then per round:",
              static_cast<unsigned long long>(growth));
  for (const u64 n : roundAllocations) std::printf(" %llu", static_cast<unsigned long long>(n));
  std::printf(" (none)\n");
  std::printf("sums %s\n", sumsRight ? "right" : "WRONG");
  return sumsRight ? 0 : 1;
}
