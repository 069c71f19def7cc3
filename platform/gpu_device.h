#pragma once
// The graphics card as the renderer drives it: a narrow device that creates
// and releases objects and does what it is told. Every decision is made in
// the portable renderer; a platform back end only translates the calls, and
// the tests put a recording device in its place.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"

enum class GpuStage { kVertex, kPixel, kCompute };

// An object the device made; 0 is none (a failed creation).
using GpuId = u32;
inline constexpr GpuId kNoGpuObject = 0;

// Default: the graphics card's alone. Staging: a copy the CPU maps to read.
enum class GpuUsage { kDefault, kImmutable, kDynamic, kStaging };

// Bind flags of a buffer or texture.
enum GpuBind : u32 {
  kGpuBindVertex = 1u << 0,
  kGpuBindConstant = 1u << 1,
  kGpuBindShaderResource = 1u << 2,
  kGpuBindUnordered = 1u << 3,
  kGpuBindRenderTarget = 1u << 4,
  kGpuBindDepthStencil = 1u << 5,
};

// Misc flags of a buffer.
enum GpuMisc : u32 {
  kGpuMiscRaw = 1u << 0,         // byte-address buffer
  kGpuMiscStructured = 1u << 1,  // structured buffer with a stride
};

struct GpuBufferDesc {
  u64 bytes = 0;
  GpuUsage usage = GpuUsage::kDefault;
  u32 bind = 0;
  u32 misc = 0;
  u32 stride = 0;
  const void* initial = nullptr;  // null: zero-filled (dynamic and staging buffers: undefined)
};

// Texel formats of textures and of their views. A typeless texture is seen
// through a typed view: R32 as R32_FLOAT or D32_FLOAT, R16 as R16_UNORM or
// D16_UNORM.
enum class GpuFormat {
  kR8Unorm,
  kR8G8B8A8Unorm,
  kR32Typeless,
  kR16G16B16A16Snorm,
  kR16G16B16A16Float,
  kR16Typeless,
  kR32Float,
  kR16Unorm,
  kD32Float,
  kD16Unorm,
};

// Bytes of one texel (one sample) of the format.
constexpr u32 gpuFormatBytes(GpuFormat format) {
  switch (format) {
    case GpuFormat::kR8Unorm: return 1;
    case GpuFormat::kR16Typeless:
    case GpuFormat::kR16Unorm:
    case GpuFormat::kD16Unorm: return 2;
    case GpuFormat::kR8G8B8A8Unorm:
    case GpuFormat::kR32Typeless:
    case GpuFormat::kR32Float:
    case GpuFormat::kD32Float: return 4;
    case GpuFormat::kR16G16B16A16Snorm:
    case GpuFormat::kR16G16B16A16Float: return 8;
  }
  return 0;
}

// A view of a whole buffer: raw (R32 typeless, 4-byte elements) or
// structured (elements of the buffer's stride); or of a single-sample 2-D
// texture in the given format.
enum class GpuViewKind { kRaw, kStructured, kTexture };
struct GpuViewDesc {
  GpuViewKind kind = GpuViewKind::kRaw;
  u32 elements = 0;                          // buffers
  GpuFormat format = GpuFormat::kR8Unorm;    // textures
};

// A 2-D texture with one mip level.
struct GpuTextureDesc {
  u32 width = 0;
  u32 height = 0;
  GpuFormat format = GpuFormat::kR8Unorm;
  u32 bind = 0;
  GpuUsage usage = GpuUsage::kDefault;  // default or staging
  u32 samples = 1;                      // more: a multisampled render target
};

struct GpuVertexElement {
  const char* semantic;
  enum class Type { kFloat, kUint } type;
  u32 components;
  u32 offset;
};

// Blending of render target 0. The "1" factors take the alpha of the pixel
// program's second output (dual-source blending).
enum class GpuBlendFactor { kZero, kOne, kSourceAlpha, kInverseSourceAlpha, kSource1Alpha, kInverseSource1Alpha };
enum class GpuBlendOp {
  kAdd,              // source + destination
  kSubtract,         // source - destination
  kReverseSubtract,  // destination - source
  kMax,              // the larger, factors unused
};
// Write mask bits of the channels.
enum GpuWrite : u32 {
  kGpuWriteRed = 1u << 0,
  kGpuWriteGreen = 1u << 1,
  kGpuWriteBlue = 1u << 2,
  kGpuWriteAlpha = 1u << 3,
  kGpuWriteAll = 15,
};
struct GpuBlendDesc {
  bool enable = false;
  GpuBlendFactor sourceColour = GpuBlendFactor::kOne;
  GpuBlendFactor destinationColour = GpuBlendFactor::kZero;
  GpuBlendOp colourOp = GpuBlendOp::kAdd;
  GpuBlendFactor sourceAlpha = GpuBlendFactor::kOne;
  GpuBlendFactor destinationAlpha = GpuBlendFactor::kZero;
  GpuBlendOp alphaOp = GpuBlendOp::kAdd;
  u32 writeMask = kGpuWriteAll;
  friend constexpr bool operator==(const GpuBlendDesc&, const GpuBlendDesc&) = default;
};
// Blending off, nothing written (draws that only write through views).
inline constexpr GpuBlendDesc kGpuBlendNoWrites{.writeMask = 0};
// Colour = source x source alpha + destination x (1 - source alpha); alpha = source.
inline constexpr GpuBlendDesc kGpuBlendOverlay{.enable = true,
                                               .sourceColour = GpuBlendFactor::kSourceAlpha,
                                               .destinationColour = GpuBlendFactor::kInverseSourceAlpha};

// The depth test (stencil always off): passes when the new depth compares so
// with the stored one.
enum class GpuCompare { kNever, kAlways, kGreaterEqual, kGreater };
struct GpuDepthDesc {
  bool test = false;
  bool write = false;
  GpuCompare compare = GpuCompare::kAlways;
  friend constexpr bool operator==(const GpuDepthDesc&, const GpuDepthDesc&) = default;
};

enum class GpuFilter { kPoint, kLinear };
enum class GpuAddress { kWrap, kClamp };
struct GpuSamplerDesc {
  GpuFilter filter = GpuFilter::kPoint;
  GpuAddress u = GpuAddress::kClamp;
  GpuAddress v = GpuAddress::kClamp;  // w always clamps
};

// How a buffer is mapped. A dynamic buffer for writing: its old contents
// dropped, or kept with the promise not to overwrite what queued work reads.
// A staging buffer or texture for reading, once the work that filled it is
// done (the map waits for it).
enum class GpuMapMode { kDiscard, kNoOverwrite, kRead };
struct GpuMapped {
  void* data = nullptr;  // null: mapping failed
  u32 rowPitch = 0;      // textures: bytes from one row to the next
};

// In pixels (samples) of the target; depth 0 to 1.
struct GpuViewport {
  float x = 0, y = 0, width = 0, height = 0;
};
// A rectangle of texels or pixels, right and bottom excluded.
struct GpuRect {
  u32 left = 0, top = 0, right = 0, bottom = 0;
};

// What a draw writes: a render target, a depth-stencil view, and the pixel
// program's one unordered view in `unorderedSlot` (which lies above the
// render target's slot 0). kNoGpuObject for each that is not bound.
struct GpuTargets {
  GpuId renderTarget = kNoGpuObject;
  GpuId depthStencil = kNoGpuObject;
  GpuId unordered = kNoGpuObject;
  u32 unorderedSlot = 1;
};

// Timing queries: a timestamp, and the disjoint query that brackets a frame's
// timestamps and gives their frequency.
enum class GpuQueryKind { kTimestamp, kDisjoint };
enum class GpuQueryState { kReady, kPending, kFailed };
struct GpuQueryData {
  u64 ticks = 0;      // timestamp
  u64 frequency = 0;  // disjoint: ticks per second
  bool disjoint = false;  // disjoint: the timestamps are unreliable
};

class GpuDevice {
public:
  virtual ~GpuDevice() = default;

  // The device and its immediate context on the default adapter's hardware
  // driver, feature level 11_1, else 11_0.
  virtual bool createDevice() = 0;
  // Releases the context and the device (a no-op without them).
  virtual void releaseDevice() = 0;
  // The capabilities the renderer asks for; a failing query answers false.
  virtual bool hasRasterizerOrderedViews() = 0;
  virtual bool canMapNoOverwriteOnShaderResource() = 0;
  virtual bool hasDoubles() = 0;

  virtual GpuId createBuffer(const GpuBufferDesc& desc) = 0;
  virtual GpuId createShaderResourceView(GpuId resource, const GpuViewDesc& view) = 0;
  virtual GpuId createUnorderedView(GpuId resource, const GpuViewDesc& view) = 0;
  virtual GpuId createTexture(const GpuTextureDesc& desc) = 0;
  // A view in the texture's own format.
  virtual GpuId createRenderTargetView(GpuId texture) = 0;
  // `format` is kD32Float or kD16Unorm.
  virtual GpuId createDepthStencilView(GpuId texture, GpuFormat format) = 0;

  // Compiles `source` for `target` with entry point "main". False with the
  // compiler's message in `message` (left empty when it gave none).
  virtual bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) = 0;
  virtual GpuId createProgram(GpuStage stage, std::span<const u8> code) = 0;
  virtual GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8> vertexCode) = 0;

  virtual GpuId createBlendState(const GpuBlendDesc& desc) = 0;
  // Solid fill, no culling, no depth clipping, no multisampling.
  virtual GpuId createRasterizerState(bool scissor) = 0;
  virtual GpuId createDepthStencilState(const GpuDepthDesc& desc) = 0;
  virtual GpuId createSampler(const GpuSamplerDesc& desc) = 0;
  virtual GpuId createQuery(GpuQueryKind kind) = 0;

  // A flip-model swap chain on the window (R8G8B8A8, two buffers, the
  // window's size), with the system's own Alt+Enter handling off.
  virtual GpuId createSwapChain(void* window) = 0;

  // The swap chain's window's client size; false when it cannot be had.
  virtual bool windowSize(GpuId swapChain, u32& width, u32& height) = 0;
  // Resizes the buffers (count and format kept). No view of them may exist.
  virtual bool resizeSwapChain(GpuId swapChain, u32 width, u32 height) = 0;
  // A render-target view of buffer 0.
  virtual GpuId createBackBufferView(GpuId swapChain) = 0;
  // Shows buffer 0 at once (no wait for the vertical blank).
  virtual void present(GpuId swapChain) = 0;

  virtual GpuMapped map(GpuId resource, GpuMapMode mode) = 0;
  virtual void unmap(GpuId resource) = 0;

  // Binding. kNoGpuObject in a slot unbinds it. Register numbers are the
  // programs' own: t (shader resources), u (unordered views), b (constant
  // buffers), s (samplers).
  virtual void bindProgram(GpuStage stage, GpuId program) = 0;
  virtual void bindShaderResources(GpuStage stage, u32 firstSlot, std::span<const GpuId> views) = 0;
  // The compute program's unordered views (a draw's go with its targets).
  virtual void bindUnorderedViews(u32 firstSlot, std::span<const GpuId> views) = 0;
  virtual void bindConstantBuffer(GpuStage stage, u32 slot, GpuId buffer) = 0;
  virtual void bindSampler(GpuStage stage, u32 slot, GpuId sampler) = 0;
  virtual void bindTargets(const GpuTargets& targets) = 0;
  virtual void bindBlendState(GpuId state) = 0;
  virtual void bindDepthStencilState(GpuId state) = 0;
  virtual void bindRasterizerState(GpuId state) = 0;
  virtual void setViewport(const GpuViewport& viewport) = 0;
  virtual void setScissor(const GpuRect& rect) = 0;
  virtual void bindInputLayout(GpuId layout) = 0;
  virtual void bindVertexBuffer(GpuId buffer, u32 stride, u32 offset) = 0;

  // Work.
  virtual void clearRenderTarget(GpuId view, const std::array<float, 4>& rgba) = 0;
  virtual void dispatch(u32 groupsX, u32 groupsY, u32 groupsZ) = 0;
  // A triangle list (the only topology the renderer draws).
  virtual void draw(u32 vertexCount, u32 firstVertex) = 0;
  // Copies between resources of the same kind; a region that does not lie
  // wholly inside both copies nothing. Textures: the texels of `region` of
  // `source` to (x, y) of `destination`, both single-sample of one size of texel.
  virtual void copyBuffer(GpuId destination, u64 destinationOffset, GpuId source, u64 sourceOffset, u64 bytes) = 0;
  virtual void copyTexture(GpuId destination, u32 x, u32 y, GpuId source, const GpuRect& region) = 0;
  // The multisampled texture averaged into a single-sample one of its size.
  virtual void resolve(GpuId destination, GpuId source, GpuFormat format) = 0;

  // A disjoint query is begun and ended; a timestamp only ended.
  virtual void beginQuery(GpuId query) = 0;
  virtual void endQuery(GpuId query) = 0;
  // Does not wait: pending until the graphics card reached the query.
  virtual GpuQueryState queryData(GpuId query, GpuQueryData& data) = 0;

  virtual void release(GpuId object) = 0;
};

namespace platform {

// The platform's graphics device, or null where there is none.
std::unique_ptr<GpuDevice> makeGpuDevice();

}  // namespace platform
