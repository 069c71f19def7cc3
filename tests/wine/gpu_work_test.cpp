// The Direct3D 11 device's work calls under Wine, whose device (on the
// display's OpenGL) runs vertex and pixel programs: draws over bound views,
// constants and states into render targets, clears, copies of buffer and
// texture regions into staging copies read by the CPU, a resolve, and
// timestamps. Wine's shader compiler takes no compute programs, so dispatch
// is not run here.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu_device.h"

namespace {

// Each test gets its own device from platform::makeGpuDevice with createDevice already done; a
// failure there stops the test before its body runs.
class WineDevice : public testing::Test {
protected:
  void SetUp() override {
    device = platform::makeGpuDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->createDevice());
  }

  // Compiles HLSL for the given target and creates the program from the bytecode. Failures are
  // recorded without stopping the test, and the returned id may then be kNoGpuObject.
  GpuId program(GpuStage stage, const char* target, std::string_view source) {
    std::vector<u8> code;
    std::string message;
    EXPECT_TRUE(device->compile(source, target, code, message)) << message;
    const GpuId made = device->createProgram(stage, code);
    EXPECT_NE(made, kNoGpuObject);
    return made;
  }

  // The first `bytes` bytes of a buffer, through a staging copy.
  std::vector<u8> readBuffer(GpuId buffer, u64 bytes) {
    // A staging buffer of the same size is the copy the CPU can map; the source buffer is only
    // copied from.
    const GpuId staging = device->createBuffer({bytes, GpuUsage::kStaging, 0, 0, 0, nullptr});
    device->copyBuffer(staging, 0, buffer, 0, bytes);
    const GpuMapped mapped = device->map(staging, GpuMapMode::kRead);
    std::vector<u8> out;
    // Stays empty when the map fails, so a later comparison then fails on size.
    if (mapped.data != nullptr) out.assign(static_cast<const u8*>(mapped.data), static_cast<const u8*>(mapped.data) + bytes);
    device->unmap(staging);
    device->release(staging);
    return out;
  }

  // The RGBA texels of a w x h region of an R8G8B8A8 texture, row by row.
  std::vector<u32> readTexels(GpuId texture, const GpuRect& region) {
    // The region's right and bottom are exclusive, so {2, 0, 4, 2} is 2 x 2 texels.
    const u32 width = region.right - region.left, height = region.bottom - region.top;
    const GpuId staging =
        device->createTexture({width, height, GpuFormat::kR8G8B8A8Unorm, 0, GpuUsage::kStaging, 1});
    device->copyTexture(staging, 0, 0, texture, region);
    const GpuMapped mapped = device->map(staging, GpuMapMode::kRead);
    std::vector<u32> texels;
    for (u32 y = 0; mapped.data != nullptr && y < height; ++y)
      for (u32 x = 0; x < width; ++x) {
        u32 texel;
        // Rows lie rowPitch bytes apart, which may be more than width * 4, so each row starts at y
        // * rowPitch.
        std::memcpy(&texel, static_cast<const u8*>(mapped.data) + y * mapped.rowPitch + x * 4, 4);
        texels.push_back(texel);
      }
    device->unmap(staging);
    device->release(staging);
    return texels;
  }

  std::unique_ptr<GpuDevice> device;
};

// Vertex ids 0, 1 and 2 give uv (0, 0), (2, 0) and (0, 2), and clip positions (-1, 1), (3, 1) and
// (-1, -3). That is one triangle covering the whole viewport, drawn without a vertex buffer.
constexpr std::string_view kFullScreen = R"(
float4 main(uint id : SV_VertexID) : SV_Position {
  float2 uv = float2((id << 1) & 2, id & 2);
  return float4(uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f, 0.0f, 1.0f);
}
)";

// Each pixel: the input's texel halved plus the constant colour.
constexpr std::string_view kHalfAndAdd = R"(
Texture2D<float4> input : register(t1);
cbuffer C : register(b0) { float4 colour; };
float4 main(float4 position : SV_Position) : SV_Target {
  return input.Load(int3(position.xy, 0)) * 0.5f + colour;
}
)";

TEST_F(WineDevice, DrawOverBoundViewsAndConstantsAndBufferRegionCopies) {
  const GpuId vertex = program(GpuStage::kVertex, "vs_5_0", kFullScreen);
  const GpuId half = program(GpuStage::kPixel, "ps_5_0", kHalfAndAdd);
  // Both a render target, so it can be cleared, and a shader resource, so the pixel program can
  // read it.
  const GpuId input =
      device->createTexture({4, 2, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget | kGpuBindShaderResource});
  const GpuId output = device->createTexture({4, 2, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget});
  device->clearRenderTarget(device->createRenderTargetView(input), {1.0f, 0.5f, 0.0f, 1.0f});
  // Sixteen bytes hold the single float4 of cbuffer C; the buffer is dynamic so the CPU can map it
  // with discard and write it.
  const GpuId constants = device->createBuffer({16, GpuUsage::kDynamic, kGpuBindConstant, 0, 0, nullptr});
  auto* colour = static_cast<float*>(device->map(constants, GpuMapMode::kDiscard).data);
  ASSERT_NE(colour, nullptr);
  const float add[4] = {0.1f, 0.25f, 0.6f, 0.25f};
  std::memcpy(colour, add, sizeof(add));
  device->unmap(constants);
  const GpuId views[] = {
      device->createShaderResourceView(input, {GpuViewKind::kTexture, 0, GpuFormat::kR8G8B8A8Unorm})};

  device->bindTargets({device->createRenderTargetView(output)});
  device->bindProgram(GpuStage::kVertex, vertex);
  device->bindProgram(GpuStage::kPixel, half);
  device->bindShaderResources(GpuStage::kPixel, 1, views);
  device->bindConstantBuffer(GpuStage::kPixel, 0, constants);
  device->bindRasterizerState(device->createRasterizerState(false));
  device->setViewport({0, 0, 4, 2});
  // Three vertices make the full-screen triangle, so kHalfAndAdd runs once for each of the 4 x 2
  // pixels.
  device->draw(3, 0);
  // The target and the input view are unbound before the output is copied out.
  device->bindTargets({});
  const GpuId none[] = {kNoGpuObject};
  device->bindShaderResources(GpuStage::kPixel, 1, none);
  // 1 / 2 + 0.1, 128 / 255 / 2 + 0.25, 0 + 0.6, 1 / 2 + 0.25, each x 255 rounded: 153, 128, 153, 191.
  EXPECT_EQ(readTexels(output, {0, 0, 4, 2}), std::vector<u32>(8, 0xBF998099));

  // Bytes 8-15 of a buffer to 0 of another; a region past the end copies nothing.
  u32 values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 32 bytes hold the eight u32 values; bytes 8-15 are the values 3 and 4.
  const GpuId from = device->createBuffer({32, GpuUsage::kImmutable, kGpuBindShaderResource, kGpuMiscRaw, 0, values});
  const GpuId to = device->createBuffer({16, GpuUsage::kDefault, kGpuBindUnordered, kGpuMiscRaw, 0, nullptr});
  device->copyBuffer(to, 0, from, 8, 8);
  // Offset 28 plus 8 bytes runs past the 32-byte source, so bytes 8-15 of `to` are expected to
  // stay zero.
  device->copyBuffer(to, 8, from, 28, 8);
  std::vector<u8> copied(16, 0);
  // Expected: values[2] and values[3] in bytes 0-7, zeros after them.
  std::memcpy(copied.data(), values + 2, 8);
  EXPECT_EQ(readBuffer(to, 16), copied);
}

constexpr std::string_view kOrange = R"(
float4 main() : SV_Target { return float4(1.0f, 0.25f, 0.0f, 1.0f); }
)";

TEST_F(WineDevice, ClearThenDrawIntoTheScissorAndCopyTexelsOut) {
  const GpuId vertex = program(GpuStage::kVertex, "vs_5_0", kFullScreen);
  const GpuId pixel = program(GpuStage::kPixel, "ps_5_0", kOrange);
  const GpuId target =
      device->createTexture({4, 4, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget, GpuUsage::kDefault, 1});
  const GpuId view = device->createRenderTargetView(target);
  const GpuId scissor = device->createRasterizerState(true);
  const GpuId blend = device->createBlendState(GpuBlendDesc{});
  const GpuId depth = device->createDepthStencilState(GpuDepthDesc{});
  ASSERT_NE(view, kNoGpuObject);

  device->clearRenderTarget(view, {0.0f, 0.25f, 1.0f, 1.0f});
  device->bindTargets({view});
  // No input layout and no vertex buffer: kFullScreen builds its positions from SV_VertexID alone.
  device->bindInputLayout(kNoGpuObject);
  device->bindVertexBuffer(kNoGpuObject, 0, 0);
  device->bindProgram(GpuStage::kVertex, vertex);
  device->bindProgram(GpuStage::kPixel, pixel);
  device->bindRasterizerState(scissor);
  device->bindBlendState(blend);
  device->bindDepthStencilState(depth);
  device->setViewport({0, 0, 4, 4});
  device->setScissor({1, 1, 3, 4});  // columns 1-2, rows 1-3
  device->draw(3, 0);
  device->bindTargets({});

  constexpr u32 kCleared = 0xFFFF4000;  // A B G R: 255, 255, 64, 0
  constexpr u32 kDrawn = 0xFF0040FF;    // 255, 0, 64, 255
  const std::vector<u32> texels = readTexels(target, {0, 0, 4, 4});
  ASSERT_EQ(texels.size(), 16u);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) {
      // Inside means columns 1-2 and rows 1-3. The scissor's right and bottom are exclusive, and
      // row 3 is inside because the scissor's bottom of 4 is the texture's edge.
      const bool inside = x >= 1 && x < 3 && y >= 1;
      EXPECT_EQ(texels[y * 4 + x], inside ? kDrawn : kCleared) << x << "," << y;
    }
  // Rows 0-1 of columns 2-3, in row order: only (2, 1) lies inside the scissor.
  EXPECT_EQ(readTexels(target, {2, 0, 4, 2}), (std::vector<u32>{kCleared, kCleared, kDrawn, kCleared}));
}

TEST_F(WineDevice, ResolveAveragesTheSamplesOfAClearedTarget) {
  // Four samples per texel; a clear writes the same value to all of them, so the resolve's average
  // is that value.
  const GpuId samples =
      device->createTexture({2, 2, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget, GpuUsage::kDefault, 4});
  const GpuId single =
      device->createTexture({2, 2, GpuFormat::kR8G8B8A8Unorm, kGpuBindShaderResource, GpuUsage::kDefault, 1});
  ASSERT_NE(samples, kNoGpuObject);
  device->clearRenderTarget(device->createRenderTargetView(samples), {0.03f, 0.03f, 0.07f, 0.65f});
  device->resolve(single, samples, GpuFormat::kR8G8B8A8Unorm);
  // 0.03 x 255 = 7.65, 0.07 x 255 = 17.85, 0.65 x 255 = 165.75, rounded.
  EXPECT_EQ(readTexels(single, {0, 0, 2, 2}), std::vector<u32>(4, 0xA6120808));
}

TEST_F(WineDevice, TimestampsInADisjointQueryComeBack) {
  // The disjoint query brackets the two timestamps, and its data supplies the tick frequency.
  const GpuId frame = device->createQuery(GpuQueryKind::kDisjoint);
  const GpuId first = device->createQuery(GpuQueryKind::kTimestamp);
  const GpuId second = device->createQuery(GpuQueryKind::kTimestamp);
  device->beginQuery(frame);
  device->endQuery(first);
  device->endQuery(second);
  device->endQuery(frame);
  // The answers come once the graphics card got there: a bounded wait.
  const auto wait = [this](GpuId query, GpuQueryData& data) {
    // Up to 2000 polls one millisecond apart, about two seconds in all, then kPending, which the
    // ASSERTs turn into a failure.
    for (int tries = 0; tries < 2000; ++tries) {
      const GpuQueryState state = device->queryData(query, data);
      if (state != GpuQueryState::kPending) return state;
      Sleep(1);
    }
    return GpuQueryState::kPending;
  };
  GpuQueryData start, end, disjoint;
  ASSERT_EQ(wait(frame, disjoint), GpuQueryState::kReady);
  EXPECT_GT(disjoint.frequency, 0u);
  ASSERT_EQ(wait(first, start), GpuQueryState::kReady);
  ASSERT_EQ(wait(second, end), GpuQueryState::kReady);
  // The timestamps end in issue order, so the second is expected to be no earlier than the first.
  EXPECT_LE(start.ticks, end.ticks);
}

}  // namespace
