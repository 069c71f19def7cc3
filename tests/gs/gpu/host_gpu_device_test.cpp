// The host graphics device: its memory, maps and copies behave as the
// graphics card's, a dispatch or draw runs the twin of its program, and the
// renderer's creation runs on it.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_swizzle.h"
#include "support/environment.h"
#include "support/host_gpu_device.h"

namespace {

using testing_support::HostGpuDevice;
using testing_support::HostWork;

// Fills the buffer with 1, 2, 3 and on. Each byte up to 255 is distinct and nonzero, so a byte
// that was never copied shows as a 0.
std::vector<u8> counting(size_t n) {
  std::vector<u8> bytes(n);
  std::iota(bytes.begin(), bytes.end(), u8{1});
  return bytes;
}

// The bytes of `buffer` as a staging copy read them.
std::vector<u8> readBack(HostGpuDevice& device, GpuId buffer, u64 bytes) {
  // A staging buffer is the only kind the device maps for reading, as MapsFollowTheUsage expects.
  // So the bytes travel through a copy into one.
  const GpuId staging = device.createBuffer({bytes, GpuUsage::kStaging, 0, 0, 0, nullptr});
  device.copyBuffer(staging, 0, buffer, 0, bytes);
  const GpuMapped mapped = device.map(staging, GpuMapMode::kRead);
  EXPECT_NE(mapped.data, nullptr);
  std::vector<u8> out(static_cast<const u8*>(mapped.data), static_cast<const u8*>(mapped.data) + bytes);
  // The staging buffer is unmapped before it is released, and both happen after `out` holds its
  // own copy of the bytes.
  device.unmap(staging);
  device.release(staging);
  return out;
}

// When `copies` is false, the destination is expected to stay all zero. When it is true, only the
// named region changes.
struct CopyCase {
  const char* name;
  u64 destinationOffset, sourceOffset, bytes;
  bool copies;
};

// Each case builds a fresh device, so earlier copies leave nothing behind. The expected bytes
// start as sixteen zeros because a buffer created without data is expected to read back as zeros.
// The "a length that wraps" case works like this: 8 + (2^64 − 5) wraps to 3 modulo 2^64. An end
// check done in that wrapped sum would pass, so the copy is expected to move nothing.
TEST(HostGpuDevice, BufferCopiesMoveTheRegionOrNothing) {
  const CopyCase cases[] = {
      {"whole", 0, 0, 16, true},
      {"middle", 8, 4, 4, true},
      {"to the last byte", 15, 0, 1, true},
      {"past the destination", 12, 0, 8, false},
      {"past the source", 0, 12, 8, false},
      {"an offset beyond", 17, 0, 0, false},
      {"a length that wraps", 8, 8, ~u64{0} - 4, false},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostGpuDevice device;
    const std::vector<u8> source = counting(16);
    const GpuId from = device.createBuffer({16, GpuUsage::kImmutable, kGpuBindShaderResource, 0, 0, source.data()});
    const GpuId to = device.createBuffer({16, GpuUsage::kDefault, kGpuBindUnordered, 0, 0, nullptr});
    device.copyBuffer(to, c.destinationOffset, from, c.sourceOffset, c.bytes);
    std::vector<u8> expected(16, 0);
    // For "middle", source indices 4..7, which hold 5, 6, 7 and 8, land at destination bytes
    // 8..11. The rest stay 0.
    if (c.copies)
      std::copy_n(source.begin() + c.sourceOffset, c.bytes, expected.begin() + c.destinationOffset);
    EXPECT_EQ(readBack(device, to, 16), expected);
  }
}

TEST(HostGpuDevice, MapsFollowTheUsage) {
  HostGpuDevice device;
  const std::vector<u8> initial = counting(8);
  const GpuId dynamic = device.createBuffer({8, GpuUsage::kDynamic, kGpuBindVertex, 0, 0, nullptr});
  const GpuId plain = device.createBuffer({8, GpuUsage::kDefault, kGpuBindShaderResource, 0, 0, initial.data()});

  // A dynamic buffer mapped with discard gives writable memory. The device refuses a second map
  // until `unmap`.
  auto* memory = static_cast<u8*>(device.map(dynamic, GpuMapMode::kDiscard).data);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(device.map(dynamic, GpuMapMode::kNoOverwrite).data, nullptr) << "mapped twice";
  memory[0] = 42;
  device.unmap(dynamic);
  // Without overwrite the contents stay; a discard leaves none of them.
  memory = static_cast<u8*>(device.map(dynamic, GpuMapMode::kNoOverwrite).data);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory[0], 42);
  device.unmap(dynamic);
  // After a discard, the device fills the memory with `kDiscardedByte`, so the 42 written earlier
  // must be gone.
  memory = static_cast<u8*>(device.map(dynamic, GpuMapMode::kDiscard).data);
  EXPECT_EQ(memory[0], HostGpuDevice::kDiscardedByte);
  device.unmap(dynamic);

  EXPECT_EQ(device.map(dynamic, GpuMapMode::kRead).data, nullptr) << "only staging copies are read";
  EXPECT_EQ(device.map(plain, GpuMapMode::kDiscard).data, nullptr) << "only dynamic buffers are written";
  // The refused discard map must leave the plain buffer's initial bytes untouched.
  EXPECT_EQ(readBack(device, plain, 8), initial);
}

// 64 bytes at a stride of 16 hold four elements, so a view of five does not fit. The buffer lacks
// the unordered bind flag, and a texture view cannot be made of a buffer.
TEST(HostGpuDevice, ViewsNeedTheirBindFlagAndFitTheBuffer) {
  HostGpuDevice device;
  const GpuId buffer =
      device.createBuffer({64, GpuUsage::kDefault, kGpuBindShaderResource, kGpuMiscStructured, 16, nullptr});
  EXPECT_NE(device.createShaderResourceView(buffer, {GpuViewKind::kStructured, 4}), kNoGpuObject);
  EXPECT_EQ(device.createShaderResourceView(buffer, {GpuViewKind::kStructured, 5}), kNoGpuObject);
  EXPECT_EQ(device.createUnorderedView(buffer, {GpuViewKind::kStructured, 4}), kNoGpuObject);
  EXPECT_EQ(device.createShaderResourceView(buffer, {GpuViewKind::kTexture, 0, GpuFormat::kR32Float}), kNoGpuObject);

  const GpuId depth = device.createTexture(
      {8, 8, GpuFormat::kR16Typeless, kGpuBindDepthStencil | kGpuBindShaderResource, GpuUsage::kDefault, 1});
  EXPECT_NE(device.createDepthStencilView(depth, GpuFormat::kD16Unorm), kNoGpuObject);
  // `kR16Typeless` has 2-byte texels. `kD16Unorm` matches that size, while `kD32Float` does not.
  // Without the render-target bind flag, no render-target view is made.
  EXPECT_EQ(device.createDepthStencilView(depth, GpuFormat::kD32Float), kNoGpuObject) << "another texel size";
  EXPECT_NE(device.createShaderResourceView(depth, {GpuViewKind::kTexture, 0, GpuFormat::kR16Unorm}), kNoGpuObject);
  EXPECT_EQ(device.createRenderTargetView(depth), kNoGpuObject);
}

TEST(HostGpuDevice, TextureRegionsCopyIntoAStagingTexture) {
  HostGpuDevice device;
  const GpuId source =
      device.createTexture({4, 4, GpuFormat::kR8G8B8A8Unorm, kGpuBindUnordered, GpuUsage::kDefault, 1});
  const std::vector<u8> texels = counting(4 * 4 * 4);
  // `bytes` exposes the texture's host storage directly, so the texels are set without any upload
  // call.
  std::copy(texels.begin(), texels.end(), device.bytes(source).begin());
  const GpuId staging = device.createTexture({3, 2, GpuFormat::kR8G8B8A8Unorm, 0, GpuUsage::kStaging, 1});

  // The region is left, top, right, bottom, with right and bottom outside. A region 4 texels wide
  // cannot fit the 3-wide destination, so the second copy must change nothing.
  device.copyTexture(staging, 1, 0, source, {2, 1, 4, 3});  // texels (2..3, 1..2) to (1..2, 0..1)
  device.copyTexture(staging, 0, 0, source, {0, 0, 4, 1});  // wider than the destination: nothing
  const GpuMapped mapped = device.map(staging, GpuMapMode::kRead);
  ASSERT_NE(mapped.data, nullptr);
  // The row pitch is 3 texels × 4 bytes = 12.
  EXPECT_EQ(mapped.rowPitch, 12u);
  const auto* rows = static_cast<const u8*>(mapped.data);
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 3; ++x) {
      // Column 0 is never written. For x = 1, y = 0, the source texel is (2, 1) at byte (1 × 4 +
      // 2) × 4 = 24, which holds 25.
      const u8 expected = x == 0 ? 0 : texels[((1 + y) * 4 + (x + 1)) * 4];
      EXPECT_EQ(rows[y * mapped.rowPitch + x * 4], expected) << x << "," << y;
    }
  device.unmap(staging);
}

TEST(HostGpuDevice, ClearAndResolveOfAMultisampledTarget) {
  HostGpuDevice device;
  const GpuId map =
      device.createTexture({2, 1, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget, GpuUsage::kDefault, 4});
  const GpuId view = device.createRenderTargetView(map);
  // Each channel is clamped to 0..1, scaled by 255 and rounded to nearest, and every sample gets
  // the same value.
  device.clearRenderTarget(view, {0.03f, 0.25f, 1.5f, 0.65f});
  // 0.03 x 255 = 7.65, 0.25 x 255 = 63.75, 1.5 saturates, 0.65 x 255 = 165.75.
  EXPECT_EQ(std::vector<u8>(device.bytes(map).begin(), device.bytes(map).begin() + 8),
            (std::vector<u8>{8, 64, 255, 166, 8, 64, 255, 166}));
  // Pixel 1's red samples 0, 1, 2, 2 average to 1.25: 1.
  const std::array<u8, 4> reds = {0, 1, 2, 2};
  // Samples sit one after another within a pixel, so pixel p, sample s starts at byte (p × 4 + s)
  // × 4.
  for (u32 s = 0; s < 4; ++s) device.bytes(map)[(4 + s) * 4] = reds[s];
  const GpuId single =
      device.createTexture({2, 1, GpuFormat::kR8G8B8A8Unorm, kGpuBindShaderResource, GpuUsage::kDefault, 1});
  // The resolve averages each pixel's samples. Pixel 0's four cleared samples stay 8, 64, 255,
  // 166.
  device.resolve(single, map, GpuFormat::kR8G8B8A8Unorm);
  EXPECT_EQ(std::vector<u8>(device.bytes(single).begin(), device.bytes(single).end()),
            (std::vector<u8>{8, 64, 255, 166, 1, 64, 255, 166}));
}

// The twin is registered under this same text, and compiling it gives the program that `dispatch`
// matches to that twin.
constexpr std::string_view kDoubleSource = "[numthreads(4, 1, 1)] void main() { /* doubles */ }";

TEST(HostGpuDevice, DispatchRunsTheTwinOfTheBoundProgramOverItsBindings) {
  HostGpuDevice device;
  // The twin: out[i] = in[i] x 2 + the constant, for every thread of 4-wide groups.
  std::vector<HostWork> runs;
  device.addTwin(std::string(kDoubleSource), [&runs](HostGpuDevice& d, const HostWork& work) {
    runs.push_back(work);
    // The row index 2 is the compute stage's, matching the test's bindings: shader resource slot
    // 1, unordered slot 0 and constant slot 0.
    const std::span<const u32> in = d.as<u32>(d.bound().resources[2][1]);
    const std::span<u32> out = d.as<u32>(d.bound().unordered[0]);
    const u32 add = d.as<u32>(d.bound().constants[2][0])[0];
    // With two groups, i runs to 2 × 4 = 8, which covers both eight-word buffers exactly. For
    // example, 1 × 2 + 100 = 102.
    for (u32 i = 0; i < work.groups[0] * 4; ++i) out[i] = in[i] * 2 + add;
  });
  std::vector<u8> code;
  std::string message;
  ASSERT_TRUE(device.compile(kDoubleSource, "cs_5_0", code, message));
  const GpuId program = device.createProgram(GpuStage::kCompute, code);

  const u32 input[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const GpuId in = device.createBuffer({32, GpuUsage::kImmutable, kGpuBindShaderResource, kGpuMiscRaw, 0, input});
  const GpuId out = device.createBuffer({32, GpuUsage::kDefault, kGpuBindUnordered, kGpuMiscRaw, 0, nullptr});
  const GpuId constants = device.createBuffer({16, GpuUsage::kDynamic, kGpuBindConstant, 0, 0, nullptr});
  *static_cast<u32*>(device.map(constants, GpuMapMode::kDiscard).data) = 100;
  device.unmap(constants);
  const GpuId inView = device.createShaderResourceView(in, {GpuViewKind::kRaw, 8});
  const GpuId outView = device.createUnorderedView(out, {GpuViewKind::kRaw, 8});

  device.bindProgram(GpuStage::kCompute, program);
  const GpuId resources[] = {inView};
  device.bindShaderResources(GpuStage::kCompute, 1, resources);
  const GpuId unordered[] = {outView};
  device.bindUnorderedViews(0, unordered);
  device.bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device.dispatch(2, 1, 1);

  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, program);
  EXPECT_EQ(runs[0].groups, (std::array<u32, 3>{2, 1, 1}));
  EXPECT_EQ(std::vector<u32>(device.as<u32>(out).begin(), device.as<u32>(out).end()),
            (std::vector<u32>{102, 104, 106, 108, 110, 112, 114, 116}));
}

TEST(HostGpuDevice, DrawRunsThePixelProgramsTwinAndAProgramWithoutOneFails) {
  HostGpuDevice device;
  HostWork drawn;
  device.addTwin("pixel", [&drawn](HostGpuDevice&, const HostWork& work) { drawn = work; });
  std::vector<u8> code;
  std::string message;
  device.compile("pixel", "ps_5_0", code, message);
  const GpuId pixel = device.createProgram(GpuStage::kPixel, code);
  device.compile("vertex", "vs_5_0", code, message);
  const GpuId vertex = device.createProgram(GpuStage::kVertex, code);
  device.bindProgram(GpuStage::kVertex, vertex);
  device.bindProgram(GpuStage::kPixel, pixel);
  device.draw(6, 12);
  EXPECT_EQ(drawn.program, pixel);
  EXPECT_EQ(drawn.vertexCount, 6u);
  EXPECT_EQ(drawn.firstVertex, 12u);

  // The vertex program is bound to the pixel stage. `draw` is then expected to record a nonfatal
  // failure rather than run a twin.
  device.bindProgram(GpuStage::kPixel, vertex);
  EXPECT_NONFATAL_FAILURE(device.draw(3, 0), "without a program of its stage");
  device.bindProgram(GpuStage::kCompute, vertex);
  device.compile("untwinned", "cs_5_0", code, message);
  // This compute program compiles, but no twin is registered for its source, so `dispatch` must
  // report that.
  device.bindProgram(GpuStage::kCompute, device.createProgram(GpuStage::kCompute, code));
  EXPECT_NONFATAL_FAILURE(device.dispatch(1, 1, 1), "without a twin");
}

TEST(HostGpuDevice, SwapChainResizesOnlyWithoutAViewAndPresentsItsBuffer) {
  HostGpuDevice device;
  device.windowWidth = 4;
  device.windowHeight = 2;
  int window = 0;
  // The swap chain takes its 4 × 2 size from the device's window fields.
  const GpuId chain = device.createSwapChain(&window);
  GpuId view = device.createBackBufferView(chain);
  device.clearRenderTarget(view, {0, 0, 0, 1});
  device.present(chain);
  EXPECT_EQ(device.presents, 1u);
  EXPECT_EQ(device.presented.size(), 4u * 2 * 4);
  // Byte 3 is pixel 0's alpha, cleared from 1.0 to 255. The presented copy holds 4 × 2 × 4 = 32
  // bytes.
  EXPECT_EQ(device.presented[3], 255);

  device.windowWidth = 8;
  u32 width = 0, height = 0;
  ASSERT_TRUE(device.windowSize(chain, width, height));
  EXPECT_EQ(width, 8u);
  // While a view of the back buffer exists, the resize is refused. It succeeds once that view is
  // released.
  EXPECT_FALSE(device.resizeSwapChain(chain, 8, 2)) << "the view of its buffer still exists";
  device.release(view);
  EXPECT_TRUE(device.resizeSwapChain(chain, 8, 2));
  view = device.createBackBufferView(chain);
  // The new view covers the resized buffer: 8 × 2 × 4 = 64 bytes.
  EXPECT_EQ(device.bytes(view).size(), 8u * 2 * 4);
}

TEST(HostGpuDevice, TimestampsReadTheClockAtTheirEnd) {
  HostGpuDevice device;
  const GpuId frame = device.createQuery(GpuQueryKind::kDisjoint);
  const GpuId start = device.createQuery(GpuQueryKind::kTimestamp);
  const GpuId end = device.createQuery(GpuQueryKind::kTimestamp);
  GpuQueryData data;
  // A timestamp that was never ended reports failure, not a zero reading.
  EXPECT_EQ(device.queryData(start, data), GpuQueryState::kFailed) << "never ended";
  device.beginQuery(frame);
  device.ticks = 1000;
  // Each timestamp takes `ticks` as it stands when the query ends, so 1000 and 4000 are recorded
  // here.
  device.endQuery(start);
  device.ticks = 4000;
  device.endQuery(end);
  device.endQuery(frame);
  ASSERT_EQ(device.queryData(start, data), GpuQueryState::kReady);
  EXPECT_EQ(data.ticks, 1000u);
  ASSERT_EQ(device.queryData(end, data), GpuQueryState::kReady);
  EXPECT_EQ(data.ticks, 4000u);
  ASSERT_EQ(device.queryData(frame, data), GpuQueryState::kReady);
  // At 10^9 ticks per second, the 3000-tick gap between the two timestamps is 3 µs.
  EXPECT_EQ(data.frequency, 1'000'000'000u);
  EXPECT_FALSE(data.disjoint);
}

TEST(HostGpuDevice, TheRendererIsCreatedOnIt) {
  // The renderer is created with `VELMIRE_GPU_STATS` cleared while `quiet` lives.
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  auto owned = std::make_unique<HostGpuDevice>();
  // `GsGpu` takes ownership below, so a reference is kept first to inspect the device through it.
  HostGpuDevice& device = *owned;
  GsGpu gpu(std::move(owned));
  std::string error;
  int window = 0;
  ASSERT_TRUE(gpu.init(&window, 2, error)) << error;
  const GsGpu::Impl& impl = gpu.impl();
  EXPECT_FALSE(impl.gsMemoryOnly);
  // The GS memory buffer is expected to be four times 4 MiB plus 16 bytes.
  EXPECT_EQ(device.bytes(impl.gsMemory.unordered).size(), 4 * 4'194'304u + 16);
  const std::span<u8> swizzle = device.bytes(impl.swizzle.shaderResource);
  ASSERT_EQ(swizzle.size(), sizeof(kSwizzle.entries));
  // The swizzle table must reach the device byte for byte.
  EXPECT_EQ(std::memcmp(swizzle.data(), kSwizzle.entries, swizzle.size()), 0);
  EXPECT_EQ(device.object(impl.drawTarget).texture.width, 4096u);
  EXPECT_TRUE(device.exists(impl.swapChain));
}

}  // namespace
