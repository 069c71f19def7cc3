// The streaming buffer on the recording device: where data lands, when the
// buffer is discarded or replaced, and how large a new one is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/multiple_rounding.h"
#include "gs/gpu/gs_gpu_ring.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::RecordingGpuDevice;

constexpr u64 kMiB = u64{1} << 20;
constexpr u32 kVertexBind = kGpuBindVertex;
constexpr u32 kRecordBind = kGpuBindShaderResource;

// Each test gets its own log, recording device and ring. The destructor body runs before the
// members are destroyed, so the ring releases its buffer while the device still exists; log is
// declared before device because device is built from it.
class RingTest : public testing::Test {
protected:
  ~RingTest() override { ring.release(device); }

  // Appends `bytes` bytes of `fill`; the offset, or nothing on failure.
  std::optional<u64> append(u64 bytes, u32 stride = 0, u32 bind = kVertexBind, u32 misc = 0, u8 fill = 0xA5) {
    // Filled with fill so DataLandsAtItsOffset can tell which append wrote which bytes.
    std::vector<u8> data(bytes, fill);
    u64 offset = 0;
    if (!ring.append(device, noOverwrite, data.data(), bytes, bind, misc, stride, offset)) return std::nullopt;
    return offset;
  }
  // The call before the last logged one, which the tests expect to be the map of the latest
  // append.
  std::string lastMap() const { return log.calls[log.calls.size() - 2]; }

  DeviceLog log;
  RecordingGpuDevice device{log};
  GsGpu::Ring ring;
  bool noOverwrite = true;
};

TEST_F(RingTest, OffsetsRoundUpToTheStrideOrSixteen) {
  EXPECT_EQ(append(10), 0u);
  EXPECT_EQ(append(10), 16u);
  EXPECT_EQ(append(56, 56), 56u);
  EXPECT_EQ(append(4, 56), 112u);
  EXPECT_EQ(ring.used(), 116u);
  EXPECT_EQ(lastMap(), fmt::format("map {} noOverwrite", ring.buffer()));
  // Used is 116 here, and 116 rounded up to 296 is 296; the stride-0 append after it rounds 300 up
  // to a multiple of 16, 304.
  EXPECT_EQ(append(4, 296), 296u);  // a new stride rounds by itself
  EXPECT_EQ(append(4), 304u);
}

// The offsets' rounding by reciprocal against the plain division, for steps
// of every kind: powers of two, the strides the renderer uses, odd ones and
// ones near 2^64, at multiples, next to them and at random values.
TEST(MultipleRounding, EqualsRoundingByDivision) {
  using u128 = unsigned __int128;
  std::mt19937_64 random(4111);
  const u64 steps[] = {0, 1, 2, 3, 7, 16, 56, 296, 1000, 4097, u64{1} << 40, (u64{1} << 40) + 1, ~u64{0} / 3,
                       (u64{1} << 63) - 1, (u64{1} << 63) + 1, ~u64{0} - 1};
  for (const u64 step : steps) {
    const MultipleRounding rounding(step);
    const u64 s = rounding.step();
    EXPECT_EQ(s, step != 0 ? step : 1);
    // For step 16 this is 2^64 - 16, itself a multiple, so every tested value's round-up fits in
    // 64 bits.
    const u64 largest = ~u64{0} - (s - 1);  // value + step - 1 stays below 2^64
    std::vector<u64> values = {0, 1, largest, largest - 1};
    for (const u64 m : {u64{1}, u64{2}, u64{1000}, largest / s})
      for (const u64 delta : {u64{0}, u64{1}, s - 1}) {
        // Products are formed in 128 bits so m = largest / s cannot overflow. When s is near 2^64,
        // largest / s is 0, multiple is 0, and the min keeps multiple - delta from wrapping below
        // zero.
        const u128 multiple = u128{m} * s;
        if (multiple <= largest) values.push_back(static_cast<u64>(multiple - std::min<u128>(multiple, delta)));
        if (multiple + delta <= largest) values.push_back(static_cast<u64>(multiple + delta));
      }
    // The modulus is taken in 128 bits because for step 1 largest + 1 is 2^64, which would wrap to
    // 0 in 64 bits.
    for (int i = 0; i < 2000; ++i) values.push_back(random() % (largest + u128{1}));
    for (const u64 value : values) {
      const u128 expected = (u128{value} + s - 1) / s * s;
      ASSERT_EQ(rounding.roundUp(value), static_cast<u64>(expected)) << "step " << step << " value " << value;
    }
  }
}

TEST_F(RingTest, DataLandsAtItsOffset) {
  ASSERT_EQ(append(8, 0, kVertexBind, 0, 0x11), 0u);
  ASSERT_EQ(append(8, 0, kVertexBind, 0, 0x22), 16u);
  const std::vector<u8>& memory = device.memory(ring.buffer());
  EXPECT_EQ(memory[7], 0x11);
  EXPECT_EQ(memory[16], 0x22);
  EXPECT_EQ(memory[23], 0x22);
}

// A 4 MiB buffer holds the 3 MiB; 2 MiB more would end past 4 MiB, so the map discards and the
// data starts at 0 in the same buffer; the next 2 MiB ends exactly at 4 MiB.
TEST_F(RingTest, DataNotFittingDiscardsAndStartsAtZero) {
  ASSERT_EQ(append(3 * kMiB), 0u);
  EXPECT_EQ(append(2 * kMiB), 0u);
  EXPECT_EQ(lastMap(), fmt::format("map {} discard", ring.buffer()));
  EXPECT_EQ(log.count("buffer"), 1u);
  EXPECT_EQ(append(2 * kMiB), 2 * kMiB);  // exactly fills the rest
}

// Traced: 1 byte makes 4 MiB; 4 MiB does not fit after that byte, so it discards and fits the same
// buffer; 4 MiB + 1 makes 8 MiB; 17 MiB makes 32 MiB. That is three buffers in all, and each
// append starts at 0.
TEST_F(RingTest, CapacityIsFourMiBDoubledUntilItFits) {
  for (const auto& [bytes, capacity] : {std::pair{u64{1}, 4 * kMiB}, {4 * kMiB, 4 * kMiB}, {4 * kMiB + 1, 8 * kMiB},
                                       {17 * kMiB, 32 * kMiB}}) {
    ASSERT_EQ(append(bytes), 0u);
    EXPECT_EQ(ring.capacity(), capacity) << bytes;
  }
  EXPECT_EQ(log.count("buffer"), 3u);
}

TEST_F(RingTest, AStructuredStrideRoundsTheCapacityUpWithAView) {
  constexpr u32 kStride = 296;
  ASSERT_EQ(append(kStride, kStride, kRecordBind, kGpuMiscStructured), 0u);
  // 4 MiB is 4,194,304 and leaves 280 over 296, so 16 is added: 4,194,320, which is 14,170
  // records.
  const u64 capacity = 4 * kMiB + (kStride - 4 * kMiB % kStride);
  EXPECT_EQ(ring.capacity(), capacity);
  EXPECT_EQ(capacity % kStride, 0u);
  EXPECT_EQ(log.calls[0],
            fmt::format("buffer {} usage 2 bind {} misc {} stride 296", capacity, kRecordBind, u32{kGpuMiscStructured}));
  EXPECT_EQ(log.calls[1], fmt::format("srv {} structured {}", ring.buffer(), capacity / kStride));
}

TEST_F(RingTest, ARawShaderResourceGetsARawView) {
  ASSERT_EQ(append(64, 0, kRecordBind, kGpuMiscRaw), 0u);
  // A raw view counts 4-byte words: 4 MiB gives 1,048,576.
  EXPECT_EQ(log.calls[1], fmt::format("srv {} raw {}", ring.buffer(), 4 * kMiB / 4));
}

TEST_F(RingTest, ABoundShaderResourceDiscardsWhenTheDeviceCannotKeepIt) {
  noOverwrite = false;
  ASSERT_EQ(append(64, 0, kRecordBind, kGpuMiscRaw), 0u);
  EXPECT_EQ(append(64, 0, kRecordBind, kGpuMiscRaw), 0u);
  EXPECT_EQ(lastMap(), fmt::format("map {} discard", ring.buffer()));
  noOverwrite = true;
  EXPECT_EQ(append(64, 0, kRecordBind, kGpuMiscRaw), 64u);
  EXPECT_EQ(lastMap(), fmt::format("map {} noOverwrite", ring.buffer()));
}

// A batch drawn wholly on the hardware path streams no records and still draws.
TEST_F(RingTest, ZeroBytesSucceedAndWriteNothing) {
  // On an empty ring no buffer is made and no call is logged.
  EXPECT_EQ(append(0), 0u);
  EXPECT_TRUE(log.calls.empty());
  ASSERT_EQ(append(20), 0u);
  const size_t calls = log.calls.size();
  // The offset reported is used, 20, rounded up to 32, yet used stays 20 and nothing is mapped.
  EXPECT_EQ(append(0), 32u);
  EXPECT_EQ(log.calls.size(), calls);
  EXPECT_EQ(ring.used(), 20u);
}

TEST_F(RingTest, AFailedCreationLeavesNoCapacityAndFails) {
  ASSERT_EQ(append(16), 0u);
  // Setting failAt to the current call count makes the next logged call fail, here the creation of
  // the 8 MiB buffer that 5 MiB needs; SIZE_MAX turns failing off.
  log.failAt = log.calls.size();
  EXPECT_FALSE(append(5 * kMiB).has_value());
  EXPECT_EQ(ring.capacity(), 0u);
  EXPECT_EQ(ring.buffer(), kNoGpuObject);
  log.failAt = SIZE_MAX;
  EXPECT_EQ(append(16), 0u);  // the next append makes a new buffer
  EXPECT_EQ(ring.capacity(), 4 * kMiB);
}

TEST_F(RingTest, AFailedMapFails) {
  ASSERT_EQ(append(16), 0u);
  log.failAt = log.calls.size();
  EXPECT_FALSE(append(16).has_value());
  // A failed map leaves used where it was, so nothing is reserved.
  EXPECT_EQ(ring.used(), 16u);
}

}  // namespace
