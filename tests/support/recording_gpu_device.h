#pragma once
// A graphics device that records every call in order and makes whatever it is
// asked for, except the one call a test tells it to fail. Dynamic buffers map
// onto host memory so that what was written can be read back.
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs/gpu/gpu_program.h"
#include "platform/gpu_device.h"

namespace testing_support {

// The device's log and its settings outlive it: a test reads them after the
// renderer released everything.
struct DeviceLog {
  std::vector<std::string> calls;
  std::vector<std::string> releases;  // "release <call that made it>", and "device" last
  // Index of the call that fails (a creation gives no object, a query false).
  size_t failAt = SIZE_MAX;
  bool rasterizerOrderedViews = true;
  bool noOverwriteOnShaderResource = true;
  bool doubles = true;
  std::string compilerMessage;  // what a failing compilation reports
  size_t liveObjects = 0;       // made and not yet released
  bool recordMaps = true;       // off for timing: maps and unmaps are not logged

  size_t find(std::string_view prefix) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].starts_with(prefix)) return i;
    return SIZE_MAX;
  }
  size_t count(std::string_view prefix) const {
    size_t n = 0;
    for (const std::string& call : calls) n += call.starts_with(prefix);
    return n;
  }
};

class RecordingGpuDevice final : public GpuDevice {
public:
  explicit RecordingGpuDevice(DeviceLog& log) : log_(log) {}

  bool createDevice() override { return succeed("createDevice"); }
  void releaseDevice() override {
    if (hasDevice_) log_.releases.push_back("device");
    hasDevice_ = false;
  }
  bool hasRasterizerOrderedViews() override { return succeed("rasterizerOrderedViews") && log_.rasterizerOrderedViews; }
  bool canMapNoOverwriteOnShaderResource() override {
    return succeed("noOverwriteOnShaderResource") && log_.noOverwriteOnShaderResource;
  }
  bool hasDoubles() override { return succeed("doubles") && log_.doubles; }

  GpuId createBuffer(const GpuBufferDesc& d) override {
    const GpuId id = make(fmt::format("buffer {} usage {} bind {} misc {} stride {}{}", d.bytes, int(d.usage), d.bind,
                                      d.misc, d.stride, d.initial != nullptr ? " initial" : ""));
    if (id != kNoGpuObject && d.usage == GpuUsage::kDynamic) memory_[id].resize(d.bytes);
    return id;
  }
  GpuId createShaderResourceView(GpuId buffer, const GpuViewDesc& v) override {
    return make(fmt::format("srv {} {} {}", buffer, v.kind == GpuViewKind::kRaw ? "raw" : "structured", v.elements));
  }
  GpuId createUnorderedView(GpuId buffer, const GpuViewDesc& v) override {
    return make(fmt::format("uav {} {} {}", buffer, v.kind == GpuViewKind::kRaw ? "raw" : "structured", v.elements));
  }
  GpuId createTexture(const GpuTextureDesc& d) override {
    return make(fmt::format("texture {}x{} format {} bind {}", d.width, d.height, int(d.format), d.bind));
  }
  GpuId createRenderTargetView(GpuId texture) override { return make(fmt::format("rtv {}", texture)); }
  bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) override {
    sources.emplace_back(source);
    if (!succeed(fmt::format("compile {}", target))) {
      message = log_.compilerMessage;
      return false;
    }
    code.assign(4, 0xC0);
    return true;
  }
  GpuId createProgram(GpuStage stage, std::span<const u8>) override {
    return make(fmt::format("program {}", gpuTarget(stage)));
  }
  GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8>) override {
    std::string text = "layout";
    for (const GpuVertexElement& e : elements) text += fmt::format(" {}@{}", e.semantic, e.offset);
    return make(text);
  }
  GpuId createBlendState(GpuBlendKind kind) override {
    return make(kind == GpuBlendKind::kOverlay ? "blend overlay" : "blend none");
  }
  GpuId createRasterizerState(bool scissor) override { return make(fmt::format("rasterizer scissor {}", scissor)); }
  GpuId createDepthStencilState() override { return make("depthStencil"); }
  GpuId createSampler(const GpuSamplerDesc& d) override {
    return make(fmt::format("sampler {} u {} v {}", int(d.filter), int(d.u), int(d.v)));
  }
  GpuId createSwapChain(void*) override { return make("swapChain"); }
  void* map(GpuId buffer, GpuMapMode mode) override {
    if (!log_.recordMaps) return memory_.at(buffer).data();
    if (!succeed(fmt::format("map {} {}", buffer, mode == GpuMapMode::kDiscard ? "discard" : "noOverwrite")))
      return nullptr;
    return memory_.at(buffer).data();
  }
  void unmap(GpuId buffer) override {
    if (log_.recordMaps) log_.calls.push_back(fmt::format("unmap {}", buffer));
  }
  void release(GpuId object) override {
    log_.releases.push_back(made_.at(object));
    made_.erase(object);
    --log_.liveObjects;
  }

  std::vector<u8>& memory(GpuId buffer) { return memory_.at(buffer); }
  std::vector<std::string> sources;  // every text compiled, in order

private:
  bool succeed(std::string call) {
    const bool ok = log_.calls.size() != log_.failAt;
    log_.calls.push_back(std::move(call));
    if (ok && log_.calls.back() == "createDevice") hasDevice_ = true;
    return ok;
  }
  GpuId make(std::string call) {
    const std::string text = call;
    if (!succeed(std::move(call))) return kNoGpuObject;
    made_[++lastId_] = text;
    ++log_.liveObjects;
    return lastId_;
  }

  DeviceLog& log_;
  bool hasDevice_ = false;
  GpuId lastId_ = kNoGpuObject;
  std::map<GpuId, std::string> made_;
  std::map<GpuId, std::vector<u8>> memory_;
};

}  // namespace testing_support
