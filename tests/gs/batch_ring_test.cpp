#include "gs/batch_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u8> batch(u8 mark, size_t capacity = 0) {
  std::vector<u8> b;
  b.reserve(capacity);
  b.push_back(mark);
  return b;
}

// Batches come out in the order they went in, while the ring wraps and grows
// with batches inside, and each keeps its buffer.
TEST(BatchRing, KeepsOrderAndBuffersThroughWrapsAndGrowth) {
  BatchRing ring;
  EXPECT_TRUE(ring.empty());
  u8 in = 0, out = 0;
  // A few in, a few out, so that the contents wrap around the first 16 slots;
  // then a backlog of 40 that makes the ring grow twice with a wrapped start.
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 5; ++i) ring.push(batch(in++));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.pop().front(), out++);
  }
  std::vector<u8> big = batch(in, 1000);
  const u8* buffer = big.data();
  ring.push(std::move(big));
  ++in;
  for (int i = 0; i < 40; ++i) ring.push(batch(in++));
  EXPECT_EQ(ring.size(), static_cast<size_t>(in - out));
  while (!ring.empty()) {
    std::vector<u8> b = ring.pop();
    if (out == 50) {
      EXPECT_EQ(b.data(), buffer) << "moved, not copied";
      EXPECT_GE(b.capacity(), 1000u);
    }
    EXPECT_EQ(b.front(), out++);
  }
  EXPECT_EQ(out, in);
}

}  // namespace
