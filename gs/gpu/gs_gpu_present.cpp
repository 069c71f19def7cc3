// The end of a frame on the graphics card: the displayed area read into the
// picture, the picture letterboxed into the window with the frame-rate
// counter over it, captures read back to the CPU, and the timing of the
// card's work by category.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "common/letterbox.h"
#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_gpu_overlays.h"
#include "gs/gs_display.h"

namespace {

constexpr u32 kPictureGroupSide = 8;
constexpr u32 kFullScreenVertices = 3;
constexpr std::array<float, 4> kBlack = {0, 0, 0, 1};

// The timing's queries as the device makes them: a timestamp is a query
// that is only ended. Reading an old query waits for the card.
class DeviceTimestamps final : public GpuTimestampQueries {
public:
  explicit DeviceTimestamps(GpuDevice& device) : device_(device) {}

  GpuId makeDisjointQuery() override { return device_.createQuery(GpuQueryKind::kDisjoint); }
  GpuId makeTimestampQuery() override { return device_.createQuery(GpuQueryKind::kTimestamp); }
  void beginDisjoint(GpuId query) override { device_.beginQuery(query); }
  void endDisjoint(GpuId query) override { device_.endQuery(query); }
  void issueTimestamp(GpuId query) override { device_.endQuery(query); }
  bool readDisjoint(GpuId query, u64& frequency, bool& disjoint) override {
    GpuQueryData data;
    if (!wait(query, data)) return false;
    frequency = data.frequency;
    disjoint = data.disjoint;
    return true;
  }
  bool readTimestamp(GpuId query, u64& ticks) override {
    GpuQueryData data;
    if (!wait(query, data)) return false;
    ticks = data.ticks;
    return true;
  }
  void releaseQuery(GpuId query) override { device_.release(query); }

private:
  bool wait(GpuId query, GpuQueryData& data) {
    GpuQueryState state;
    while ((state = device_.queryData(query, data)) == GpuQueryState::kPending) std::this_thread::yield();
    return state == GpuQueryState::kReady;
  }

  GpuDevice& device_;
};

// VELMIRE_GPU_TIME: the busy time per category every 100 frames.
bool gpuTimeReport() {
  static const bool report = std::getenv("VELMIRE_GPU_TIME") != nullptr;
  return report;
}

u32 groupsOver(u32 pixels) { return (pixels + kPictureGroupSide - 1) / kPictureGroupSide; }

}  // namespace

void GsGpu::Impl::writeConstants(const void* block, size_t bytes) {
  // A failed mapping leaves the previous constants; the program still runs.
  const GpuMapped mapped = device->map(constants, GpuMapMode::kDiscard);
  if (mapped.data == nullptr) return;
  std::memcpy(mapped.data, block, std::min<size_t>(bytes, kConstantBytes));
  device->unmap(constants);
}

// Timing runs with a window, or when its report is asked for.
GsGpuTiming& GsGpu::Impl::gpuTiming() {
  if (!timing) {
    timestamps = std::make_unique<DeviceTimestamps>(*device);
    timing = std::make_unique<GsGpuTiming>(*timestamps, window != nullptr || gpuTimeReport(), gpuTimeReport());
  }
  return *timing;
}

void GsGpu::Impl::timeCategory(GpuTimeCategory category) { gpuTiming().timeCategory(category); }

void GsGpu::Impl::frameTiming() {
  ++frames;
  const std::string line = gpuTiming().frameTiming(busySeconds);
  if (!line.empty()) {
    fmt::print("{}", line);
    std::fflush(stdout);
  }
}

bool GsGpu::Impl::readPicture(const DisplayArea& area, u32 m) {
  const u32 width = m * area.width, height = m * area.height;
  if (width != picture.width || height != picture.height || picture.texture == kNoGpuObject) {
    releasePicture();
    const GpuViewDesc view{GpuViewKind::kTexture, 0, GpuFormat::kR8G8B8A8Unorm};
    picture.texture = device->createTexture(
        {width, height, GpuFormat::kR8G8B8A8Unorm, kGpuBindUnordered | kGpuBindShaderResource});
    if (picture.texture != kNoGpuObject) picture.unordered = device->createUnorderedView(picture.texture, view);
    if (picture.unordered != kNoGpuObject) picture.shaderResource = device->createShaderResourceView(picture.texture, view);
    if (picture.shaderResource != kNoGpuObject)
      picture.staging = device->createTexture({width, height, GpuFormat::kR8G8B8A8Unorm, 0, GpuUsage::kStaging});
    if (picture.staging == kNoGpuObject) {
      releasePicture();
      return false;
    }
    picture.width = width;
    picture.height = height;
  }
  // A field's lines are each shown twice: half as many rows are read.
  pageBook->reads({area.base, area.fbw, area.psm, area.dbx, area.dby, area.width,
                   area.lineDouble ? std::max(area.height / 2, 1u) : area.height});
  const GsGpuPictureBlock block = pictureBlock(area, m);
  writeConstants(&block, sizeof block);
  timeCategory(GpuTimeCategory::kPicture);
  const GpuId resources[] = {gsMemory.shaderResource, swizzle.shaderResource};
  const GpuId unordered[] = {picture.unordered, kNoGpuObject};
  device->bindProgram(GpuStage::kCompute, program(GsGpuProgram::kPictureFromMemory));
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, unordered);
  device->bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device->dispatch(groupsOver(width), groupsOver(height), 1);
  // The picture is read by the present program next: no longer written here.
  const GpuId none[] = {kNoGpuObject};
  device->bindUnorderedViews(0, none);
  timeCategory(GpuTimeCategory::kWaiting);
  return true;
}

bool GsGpu::Impl::capturePicture(const DisplayArea& area, u32 m, std::vector<u32>& pixels) {
  if (!readPicture(area, m)) return false;
  device->copyTexture(picture.staging, 0, 0, picture.texture, {0, 0, picture.width, picture.height});
  const GpuMapped mapped = device->map(picture.staging, GpuMapMode::kRead);
  if (mapped.data == nullptr) return false;
  pixels.resize(size_t{picture.width} * picture.height);
  for (u32 y = 0; y < picture.height; ++y)
    std::memcpy(pixels.data() + size_t{y} * picture.width, static_cast<const u8*>(mapped.data) + size_t{y} * mapped.rowPitch,
                size_t{picture.width} * 4);
  device->unmap(picture.staging);
  return true;
}

void GsGpu::Impl::present(const DisplayArea& area, bool wide, std::string_view counterText) {
  if (swapChain == kNoGpuObject || !readPicture(area, static_cast<u32>(scale))) return;
  u32 clientWidth = 0, clientHeight = 0;
  if (!device->windowSize(swapChain, clientWidth, clientHeight) || clientWidth == 0 || clientHeight == 0) return;
  if (clientWidth != backBuffer.width || clientHeight != backBuffer.height || backBuffer.view == kNoGpuObject) {
    release(backBuffer.view);
    backBuffer.width = backBuffer.height = 0;
    device->bindTargets({});
    if (!device->resizeSwapChain(swapChain, clientWidth, clientHeight)) return;
    backBuffer.view = device->createBackBufferView(swapChain);
    if (backBuffer.view == kNoGpuObject) return;
    backBuffer.width = clientWidth;
    backBuffer.height = clientHeight;
  }
  const int w = static_cast<int>(clientWidth), h = static_cast<int>(clientHeight);
  const Letterbox box = letterbox(w, h, wide);

  device->clearRenderTarget(backBuffer.view, kBlack);
  device->bindTargets({backBuffer.view});
  device->bindBlendState(kNoGpuObject);
  device->bindDepthStencilState(noDepthStencil);
  device->bindRasterizerState(rasterizer[0]);
  device->bindInputLayout(kNoGpuObject);
  device->setViewport({static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.width),
                       static_cast<float>(box.height)});
  device->bindProgram(GpuStage::kVertex, program(GsGpuProgram::kFullScreenVertex));
  device->bindProgram(GpuStage::kPixel, program(GsGpuProgram::kPresent));
  const GpuId pictureView[] = {picture.shaderResource};
  device->bindShaderResources(GpuStage::kPixel, 0, pictureView);
  // Point sampling at 1x keeps the GS pixels; at larger scales the picture
  // is smoothed.
  device->bindSampler(GpuStage::kPixel, 0, scale == 1 ? pointSampler : linearSampler);
  device->draw(kFullScreenVertices, 0);
  device->setViewport({0, 0, static_cast<float>(w), static_cast<float>(h)});

  if (!counterText.empty()) {
    const GsGpuCounterBlock counter = counterBlock(w, h, counterText);
    writeConstants(&counter, sizeof counter);
    device->bindProgram(GpuStage::kPixel, program(GsGpuProgram::kFrameRate));
    device->bindConstantBuffer(GpuStage::kPixel, 0, constants);
    device->bindBlendState(overlayBlend);
    device->draw(kFullScreenVertices, 0);
  }
  const GpuId none[] = {kNoGpuObject};
  device->bindShaderResources(GpuStage::kPixel, 0, none);
  device->bindTargets({});
  device->present(swapChain);
}

// Layer 0, the GS memory at 1x, through a staging copy made for the read,
// once every surface has written back what it holds newer.
bool GsGpu::Impl::readGsMemory(std::span<u32> words) {
  syncPages(PageSet::all());
  const u64 bytes = std::min<u64>(u64{words.size()} * 4, kLayerBytes);
  const GpuId staging = device->createBuffer({bytes, GpuUsage::kStaging, 0, 0, 0, nullptr});
  if (staging == kNoGpuObject) return false;
  device->copyBuffer(staging, 0, gsMemory.buffer, 0, bytes);
  const GpuMapped mapped = device->map(staging, GpuMapMode::kRead);
  if (mapped.data != nullptr) {
    std::memcpy(words.data(), mapped.data, bytes);
    device->unmap(staging);
  }
  device->release(staging);
  return mapped.data != nullptr;
}

void GsGpu::Impl::releasePicture() {
  release(picture.staging);
  release(picture.shaderResource);
  release(picture.unordered);
  release(picture.texture);
  picture.width = picture.height = 0;
}

void GsGpu::Impl::releasePresentation() {
  releasePicture();
  release(backBuffer.view);
  backBuffer.width = backBuffer.height = 0;
  timing.reset();  // its queries go before the device
  timestamps.reset();
}

bool GsGpu::readGsMemory(std::span<u32> words) { return impl_->readGsMemory(words); }

// The counter's text is asked for once per presented frame, which it counts;
// without a swap chain nothing is presented (and the window's own presenter
// may count).
void GsGpu::present(const DisplayArea& area) {
  if (impl_->swapChain == kNoGpuObject) return;
  const bool wide = isWideScreen && isWideScreen();
  const std::string counterText = frameRateText ? frameRateText() : std::string();
  impl_->present(area, wide, counterText);
}

bool GsGpu::readPicture(const DisplayArea& area, int pictureScale, std::vector<u32>& pixels) {
  return impl_->capturePicture(area, static_cast<u32>(pictureScale), pixels);
}
