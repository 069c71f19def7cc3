#pragma once
// The graphics card as the renderer drives it: a narrow device that creates
// and releases objects and does what it is told. Every decision is made in
// the portable renderer; a platform back end only translates the calls, and
// the tests put a recording device in its place.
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

enum class GpuUsage { kDefault, kImmutable, kDynamic };

// Bind flags of a buffer or texture.
enum GpuBind : u32 {
  kGpuBindVertex = 1u << 0,
  kGpuBindConstant = 1u << 1,
  kGpuBindShaderResource = 1u << 2,
  kGpuBindUnordered = 1u << 3,
  kGpuBindRenderTarget = 1u << 4,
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
  const void* initial = nullptr;  // null: zero-filled (dynamic buffers: undefined)
};

// A view of a whole buffer: raw (R32 typeless, 4-byte elements) or
// structured (elements of the buffer's stride).
enum class GpuViewKind { kRaw, kStructured };
struct GpuViewDesc {
  GpuViewKind kind = GpuViewKind::kRaw;
  u32 elements = 0;
};

enum class GpuFormat { kR8Unorm, kR8G8B8A8Unorm, kR32Typeless };

struct GpuTextureDesc {
  u32 width = 0;
  u32 height = 0;
  GpuFormat format = GpuFormat::kR8Unorm;
  u32 bind = 0;
};

struct GpuVertexElement {
  const char* semantic;
  enum class Type { kFloat, kUint } type;
  u32 components;
  u32 offset;
};

enum class GpuBlendKind {
  kNoWrites,  // blending off, write mask 0
  kOverlay,   // colour src x src alpha + dst x (1 - src alpha); alpha src; all channels
};

enum class GpuFilter { kPoint, kLinear };
enum class GpuAddress { kWrap, kClamp };
struct GpuSamplerDesc {
  GpuFilter filter = GpuFilter::kPoint;
  GpuAddress u = GpuAddress::kClamp;
  GpuAddress v = GpuAddress::kClamp;  // w always clamps
};

// How a dynamic buffer is mapped: its old contents dropped, or kept with the
// promise not to overwrite what queued work reads.
enum class GpuMapMode { kDiscard, kNoOverwrite };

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
  virtual GpuId createShaderResourceView(GpuId buffer, const GpuViewDesc& view) = 0;
  virtual GpuId createUnorderedView(GpuId buffer, const GpuViewDesc& view) = 0;
  virtual GpuId createTexture(const GpuTextureDesc& desc) = 0;
  virtual GpuId createRenderTargetView(GpuId texture) = 0;

  // Compiles `source` for `target` with entry point "main". False with the
  // compiler's message in `message` (left empty when it gave none).
  virtual bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) = 0;
  virtual GpuId createProgram(GpuStage stage, std::span<const u8> code) = 0;
  virtual GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8> vertexCode) = 0;

  virtual GpuId createBlendState(GpuBlendKind kind) = 0;
  // Solid fill, no culling, no depth clipping, no multisampling.
  virtual GpuId createRasterizerState(bool scissor) = 0;
  // Depth and stencil tests off.
  virtual GpuId createDepthStencilState() = 0;
  virtual GpuId createSampler(const GpuSamplerDesc& desc) = 0;

  // A flip-model swap chain on the window (R8G8B8A8, two buffers, the
  // window's size), with the system's own Alt+Enter handling off.
  virtual GpuId createSwapChain(void* window) = 0;

  // The dynamic buffer's memory, or null when mapping failed.
  virtual void* map(GpuId buffer, GpuMapMode mode) = 0;
  virtual void unmap(GpuId buffer) = 0;

  virtual void release(GpuId object) = 0;
};

namespace platform {

// The platform's graphics device, or null where there is none.
std::unique_ptr<GpuDevice> makeGpuDevice();

}  // namespace platform
