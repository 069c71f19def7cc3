#pragma once
// A graphics device made of host memory, on which the whole renderer runs in
// tests: buffers and textures are byte arrays, maps hand them out, copies and
// resolves move bytes, and a dispatch or a draw runs the C++ twin registered
// for the program that does the work (the bound compute program, or the
// bound pixel program of a draw). A twin reads and writes the resources bound
// at that moment through the device. Programs are told apart by their text: a
// twin is registered under the exact text the renderer compiles.
//
// It refuses what Direct3D 11 refuses where a renderer could get it wrong:
// views of resources without the matching bind flag, maps of the wrong usage
// or of a mapped resource, copies outside a resource, resizing a swap chain
// while a view of its buffer exists. Ids are never reused.
#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu_programs.h"
#include "platform/gpu_device.h"

namespace testing_support {

class HostGpuDevice;

// One dispatch or draw as its twin sees it; the bindings are the device's.
struct HostWork {
  GpuId program = kNoGpuObject;
  std::array<u32, 3> groups{};  // a dispatch
  u32 vertexCount = 0;          // a draw
  u32 firstVertex = 0;
};
using HostTwin = std::function<void(HostGpuDevice& device, const HostWork& work)>;

class HostGpuDevice final : public GpuDevice {
public:
  static constexpr u32 kResourceSlots = 128;
  static constexpr u32 kUnorderedSlots = 8;
  static constexpr u32 kConstantSlots = 14;
  static constexpr u32 kSamplerSlots = 16;
  static constexpr u64 kMaxBytes = u64{1} << 30;  // a larger resource is not made
  static constexpr u8 kDiscardedByte = 0xCD;      // what a discarding map leaves

  // An object the device made. Texel (x, y), sample s of a texture lies at
  // byte ((y × width + x) × samples + s) × gpuFormatBytes(format).
  struct Object {
    enum class Kind {
      kBuffer,
      kTexture,
      kSwapChain,  // also the texture of its buffer
      kShaderResource,
      kUnordered,
      kRenderTarget,
      kDepthStencil,
      kProgram,
      kInputLayout,
      kBlendState,
      kRasterizerState,
      kDepthState,
      kSampler,
      kQuery,
    } kind;
    GpuBufferDesc buffer;    // its `initial` is not kept
    GpuTextureDesc texture;  // textures and swap chains
    std::vector<u8> bytes;
    bool mapped = false;
    GpuId resource = kNoGpuObject;  // views: what they view
    GpuViewDesc view;               // shader-resource and unordered views
    GpuFormat depthFormat = GpuFormat::kD32Float;
    GpuStage stage = GpuStage::kCompute;  // programs
    const HostTwin* twin = nullptr;       // programs: null when none is registered
    std::vector<GpuVertexElement> layout;
    GpuBlendDesc blend;
    bool scissor = false;
    GpuDepthDesc depth;
    GpuSamplerDesc sampler;
    GpuQueryKind query = GpuQueryKind::kTimestamp;
    bool ended = false;  // queries
    u64 ticks = 0;       // timestamps: the device clock at their end
  };

  // What is bound, by stage (GpuStage's order) and slot.
  struct Bindings {
    std::array<GpuId, 3> programs{};
    std::array<std::array<GpuId, kResourceSlots>, 3> resources{};
    std::array<GpuId, kUnorderedSlots> unordered{};  // the compute program's
    std::array<std::array<GpuId, kConstantSlots>, 3> constants{};
    std::array<std::array<GpuId, kSamplerSlots>, 3> samplers{};
    GpuTargets targets;
    GpuId blend = kNoGpuObject;
    GpuId depth = kNoGpuObject;
    GpuId rasterizer = kNoGpuObject;
    GpuViewport viewport;
    GpuRect scissor;
    GpuId layout = kNoGpuObject;
    GpuId vertexBuffer = kNoGpuObject;
    u32 vertexStride = 0;
    u32 vertexOffset = 0;
  };

  // The device's answers, set by a test.
  bool rasterizerOrderedViews = true;
  bool noOverwriteOnShaderResource = true;
  bool doubles = true;
  u32 windowWidth = 640;
  u32 windowHeight = 480;
  u64 ticks = 0;  // the clock a timestamp reads; twins and tests advance it
  u64 frequency = 1'000'000'000;
  bool disjoint = false;
  // What was presented: the count and the last picture (R8G8B8A8 rows).
  u32 presents = 0;
  std::vector<u8> presented;

  // The twin of the program compiled from exactly `source`.
  void addTwin(std::string source, HostTwin twin);
  // The twin of one of the renderer's programs at the render scale.
  void addTwin(GsGpuProgram program, int scale, HostTwin twin);

  // For twins and tests.
  const Bindings& bound() const { return bound_; }
  const Object& object(GpuId id) const;
  bool exists(GpuId id) const { return objects_.contains(id); }
  size_t liveObjects() const { return objects_.size(); }
  // The memory of a buffer, texture or swap chain, or of the one a view views.
  std::span<u8> bytes(GpuId resourceOrView);
  template <typename T>
  std::span<T> as(GpuId resourceOrView) {
    const std::span<u8> b = bytes(resourceOrView);
    return {reinterpret_cast<T*>(b.data()), b.size() / sizeof(T)};
  }

  bool createDevice() override { return true; }
  void releaseDevice() override {}
  bool hasRasterizerOrderedViews() override { return rasterizerOrderedViews; }
  bool canMapNoOverwriteOnShaderResource() override { return noOverwriteOnShaderResource; }
  bool hasDoubles() override { return doubles; }

  GpuId createBuffer(const GpuBufferDesc& desc) override;
  GpuId createShaderResourceView(GpuId resource, const GpuViewDesc& view) override;
  GpuId createUnorderedView(GpuId resource, const GpuViewDesc& view) override;
  GpuId createTexture(const GpuTextureDesc& desc) override;
  GpuId createRenderTargetView(GpuId texture) override;
  GpuId createDepthStencilView(GpuId texture, GpuFormat format) override;
  bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) override;
  GpuId createProgram(GpuStage stage, std::span<const u8> code) override;
  GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8> vertexCode) override;
  GpuId createBlendState(const GpuBlendDesc& desc) override;
  GpuId createRasterizerState(bool scissor) override;
  GpuId createDepthStencilState(const GpuDepthDesc& desc) override;
  GpuId createSampler(const GpuSamplerDesc& desc) override;
  GpuId createQuery(GpuQueryKind kind) override;
  GpuId createSwapChain(void* window) override;

  bool windowSize(GpuId swapChain, u32& width, u32& height) override;
  bool resizeSwapChain(GpuId swapChain, u32 width, u32 height) override;
  GpuId createBackBufferView(GpuId swapChain) override;
  void present(GpuId swapChain) override;

  GpuMapped map(GpuId resource, GpuMapMode mode) override;
  void unmap(GpuId resource) override;

  void bindProgram(GpuStage stage, GpuId program) override;
  void bindShaderResources(GpuStage stage, u32 firstSlot, std::span<const GpuId> views) override;
  void bindUnorderedViews(u32 firstSlot, std::span<const GpuId> views) override;
  void bindConstantBuffer(GpuStage stage, u32 slot, GpuId buffer) override;
  void bindSampler(GpuStage stage, u32 slot, GpuId sampler) override;
  void bindTargets(const GpuTargets& targets) override { bound_.targets = targets; }
  void bindBlendState(GpuId state) override { bound_.blend = state; }
  void bindDepthStencilState(GpuId state) override { bound_.depth = state; }
  void bindRasterizerState(GpuId state) override { bound_.rasterizer = state; }
  void setViewport(const GpuViewport& viewport) override { bound_.viewport = viewport; }
  void setScissor(const GpuRect& rect) override { bound_.scissor = rect; }
  void bindInputLayout(GpuId layout) override { bound_.layout = layout; }
  void bindVertexBuffer(GpuId buffer, u32 stride, u32 offset) override;

  void clearRenderTarget(GpuId view, const std::array<float, 4>& rgba) override;
  void dispatch(u32 groupsX, u32 groupsY, u32 groupsZ) override;
  void draw(u32 vertexCount, u32 firstVertex) override;
  void copyBuffer(GpuId destination, u64 destinationOffset, GpuId source, u64 sourceOffset, u64 bytes) override;
  void copyTexture(GpuId destination, u32 x, u32 y, GpuId source, const GpuRect& region) override;
  void resolve(GpuId destination, GpuId source, GpuFormat format) override;

  void beginQuery(GpuId query) override;
  void endQuery(GpuId query) override;
  GpuQueryState queryData(GpuId query, GpuQueryData& data) override;

  void release(GpuId object) override { objects_.erase(object); }

private:
  using Kind = Object::Kind;

  GpuId keep(Object object);
  Object* find(GpuId id, Kind kind);
  Object* findResource(GpuId id);  // a buffer, texture or swap chain
  Object* textureOf(GpuId id);     // a texture or swap chain
  GpuId makeView(Kind kind, GpuId resource, u32 bind, const GpuViewDesc& view);
  void run(GpuStage stage, const HostWork& work);

  std::map<GpuId, Object> objects_;
  GpuId lastId_ = kNoGpuObject;
  Bindings bound_;
  std::map<std::string, HostTwin, std::less<>> twins_;
};

}  // namespace testing_support
