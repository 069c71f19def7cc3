// The end of a frame on the graphics card: the picture (gs_gpu_picture.cpp)
// letterboxed into the window with the minimap and the frame-rate counter
// over it, and the timing of the card's work by category.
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

void GsGpu::Impl::present(const DisplayArea& area, bool wide, MinimapPublication* minimap,
                          std::string_view counterText) {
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

  if (minimap != nullptr) {
    minimapOverlay.copy.copyFrom(*minimap);
    const MinimapView& view = minimapOverlay.copy.view;
    if (view.visible != 0) {
      const GsGpuMinimapPlace place = minimapPlace(box, h);
      drawMinimap(view, place.x, place.y, static_cast<u32>(place.size));
    }
  }
  if (!counterText.empty()) {
    const GsGpuCounterBlock counter = counterBlock(w, h, counterText);
    writeConstants(&counter, sizeof counter);
    device->bindProgram(GpuStage::kVertex, program(GsGpuProgram::kFullScreenVertex));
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

void GsGpu::Impl::releasePresentation() {
  releasePicture();
  releaseMinimap();
  release(backBuffer.view);
  backBuffer.width = backBuffer.height = 0;
  timing.reset();  // its queries go before the device
  timestamps.reset();
}

// The counter's text is asked for once per presented frame, which it counts;
// without a swap chain nothing is presented (and the window's own presenter
// may count).
void GsGpu::present(const DisplayArea& area) {
  if (impl_->swapChain == kNoGpuObject) return;
  const bool wide = isWideScreen && isWideScreen();
  const std::string counterText = frameRateText ? frameRateText() : std::string();
  impl_->present(area, wide, minimap, counterText);
}
