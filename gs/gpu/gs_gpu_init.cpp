// The renderer's creation: the device, its capabilities, the shared buffers,
// the programs, the fixed states and the swap chain, in that order. The first
// failure ends it with a text that names what could not be made.
#include <fmt/format.h>

#include <cstdlib>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_swizzle.h"

namespace {

// Position is two floats at byte 0 and the primitive index a uint at byte 8; the element names
// must match the vertex program's inputs.
constexpr GpuVertexElement kGsMemoryVertex[] = {
    {"POSITION", GpuVertexElement::Type::kFloat, 2, 0},
    {"PRIM", GpuVertexElement::Type::kUint, 1, 8},
};

// Byte offsets run 0, 8, 12, 16, 32 and 48: the colour fills bytes 16 to 31, STQF 32 to 47 and
// TEXUV 48 to 55.
constexpr GpuVertexElement kFastVertex[] = {
    {"POSITION", GpuVertexElement::Type::kFloat, 2, 0}, {"PRIM", GpuVertexElement::Type::kUint, 1, 8},
    {"DEPTH", GpuVertexElement::Type::kFloat, 1, 12},   {"COLOUR", GpuVertexElement::Type::kFloat, 4, 16},
    {"STQF", GpuVertexElement::Type::kFloat, 4, 32},    {"TEXUV", GpuVertexElement::Type::kFloat, 2, 48},
};

// Used when a compile fails with no compiler message and the row has no failure text of its own.
constexpr const char* kNoCompilerMessage = "shader compilation failed";

// The programs the hardware path draws and decodes textures with.
constexpr GsGpuProgram kHardwarePrograms[] = {GsGpuProgram::kFastVertex, GsGpuProgram::kFastPixel,
                                              GsGpuProgram::kFastPixelDepth};

}  // namespace

// Only stores the device and the shader texts; nothing is made until init.
GsGpu::Impl::Impl(std::unique_ptr<GpuDevice> gpuDevice, std::span<const ShaderText> shaderTexts)
    : device(std::move(gpuDevice)), texts(shaderTexts) {}

GsGpu::Impl::~Impl() { releaseAll(); }

// releaseAll runs first, so a repeated init starts from nothing. The window is stored only after
// the buffers, programs and states exist.
bool GsGpu::Impl::init(void* windowHandle, std::string& error) {
  releaseAll();
  if (!device->createDevice()) {
    error = kNoGpuDevice;
    return false;
  }
  // Rasterizer-ordered views and doubles are required. Whether the no-overwrite mapping works on
  // shader resources is only recorded.
  if (!device->hasRasterizerOrderedViews()) {
    error = "the graphics card has no rasterizer-ordered views";
    return false;
  }
  noOverwriteOnShaderResource = device->canMapNoOverwriteOnShaderResource();
  if (!device->hasDoubles()) {
    error = "the graphics card has no double-precision shaders";
    return false;
  }
  const char* forced = std::getenv("VELMIRE_GSMEM");
  // Any non-empty value forces the GS-memory path; an empty value counts as unset.
  gsMemoryForced = forced != nullptr && *forced != '\0';
  if (!makeBuffers(error) || !makePrograms(error) || !makeStates(error)) return false;
  window = windowHandle;
  return makeSwapChain(error);
}

// The buffer is memoryBytes long, and its raw view counts 32-bit words: at scale 1, (4,194,304 +
// 16) / 4 = 1,048,580. Each view is made only when the step before succeeded, so checking the last
// handle covers the whole chain.
bool GsGpu::Impl::makeBuffers(std::string& error) {
  const u64 bytes = memoryBytes();
  gsMemory.buffer = device->createBuffer(
      {bytes, GpuUsage::kDefault, kGpuBindShaderResource | kGpuBindUnordered, kGpuMiscRaw, 0, nullptr});
  const GpuViewDesc wholeMemory{GpuViewKind::kRaw, static_cast<u32>(bytes / 4)};
  if (gsMemory.buffer != kNoGpuObject) gsMemory.unordered = device->createUnorderedView(gsMemory.buffer, wholeMemory);
  if (gsMemory.unordered != kNoGpuObject)
    gsMemory.shaderResource = device->createShaderResourceView(gsMemory.buffer, wholeMemory);
  if (gsMemory.shaderResource == kNoGpuObject) {
    error = "GS memory buffer";
    return false;
  }

  // The swizzle table is immutable, filled at creation from kSwizzle.entries and viewed as raw
  // words.
  constexpr u64 kSwizzleBytes = sizeof(kSwizzle.entries);
  swizzle.buffer = device->createBuffer(
      {kSwizzleBytes, GpuUsage::kImmutable, kGpuBindShaderResource, kGpuMiscRaw, 0, kSwizzle.entries});
  if (swizzle.buffer != kNoGpuObject)
    swizzle.shaderResource =
        device->createShaderResourceView(swizzle.buffer, {GpuViewKind::kRaw, static_cast<u32>(kSwizzleBytes / 4)});
  if (swizzle.shaderResource == kNoGpuObject) {
    error = "swizzle buffer";
    return false;
  }

  // 4,096 slots of 256 entries give 1,048,576 words (4 MiB) with a 4-byte stride.
  constexpr u32 kPaletteWords = kPaletteSlots * kPaletteEntries;
  cluts.buffer = device->createBuffer({u64{kPaletteWords} * 4, GpuUsage::kDefault,
                                       kGpuBindShaderResource | kGpuBindUnordered, kGpuMiscStructured, 4, nullptr});
  const GpuViewDesc paletteView{GpuViewKind::kStructured, kPaletteWords};
  if (cluts.buffer != kNoGpuObject) cluts.unordered = device->createUnorderedView(cluts.buffer, paletteView);
  if (cluts.unordered != kNoGpuObject) cluts.shaderResource = device->createShaderResourceView(cluts.buffer, paletteView);
  // The copy buffer continues the palette chain, 4M words write-only, so a failure of either is
  // reported as the palette buffers.
  if (cluts.shaderResource != kNoGpuObject)
    copy.buffer = device->createBuffer(
        {u64{kCopyWords} * 4, GpuUsage::kDefault, kGpuBindUnordered, kGpuMiscStructured, 4, nullptr});
  if (copy.buffer != kNoGpuObject)
    copy.unordered = device->createUnorderedView(copy.buffer, {GpuViewKind::kStructured, kCopyWords});
  if (copy.unordered == kNoGpuObject) {
    error = "palette buffers";
    return false;
  }
  return true;
}

// hardwareTexts is cleared if any hardware program lacks text. A failed compile on a row checked
// late does not stop at once: its first text is kept and returned when the texture decoder row is
// reached.
bool GsGpu::Impl::makePrograms(std::string& error) {
  std::string lateError;  // a hardware-path pixel program that did not compile
  hardwareTexts = true;
  for (GsGpuProgram id : kHardwarePrograms)
    if (!gpuProgramMissingText(gsGpuProgram(id).source, texts).empty()) hardwareTexts = false;
  for (const GsGpuProgramRow& row : gsGpuPrograms()) {
    const std::string source = assembleGpuProgram(row.source, scale, texts);
    std::vector<u8> code;
    std::string message;
    if (!device->compile(source, gpuTarget(row.source.stage), code, message)) {
      // The row's own failure text wins, then the compiler's message, then the general one.
      const std::string text = row.ownCompileText ? std::string(row.failure)
                               : message.empty()  ? std::string(kNoCompilerMessage)
                                                  : message;
      if (!row.compileCheckedLate) {
        error = text;
        return false;
      }
      if (lateError.empty()) lateError = text;
      continue;
    }
    GpuId& slot = programs[static_cast<size_t>(row.id)];
    slot = device->createProgram(row.source.stage, code);
    // Rows marked kGsMemoryOnly switch every primitive to the GS-memory path and go on; any other
    // failed program ends init.
    if (slot == kNoGpuObject) {
      if (row.onCreateFailure == GpuProgramFailure::kGsMemoryOnly) {
        gsMemoryOnly = true;
      } else {
        error = row.failure;
        return false;
      }
    }
    // Input layouts are built against the compiled vertex code, so the element tables above must
    // match its inputs.
    if (row.id == GsGpuProgram::kGsMemoryVertex) {
      gsMemoryLayout = device->createInputLayout(kGsMemoryVertex, code);
      if (gsMemoryLayout == kNoGpuObject) {
        error = "the vertex layout";
        return false;
      }
    } else if (row.id == GsGpuProgram::kFastVertex) {
      fastLayout = device->createInputLayout(kFastVertex, code);
      if (fastLayout == kNoGpuObject) {
        error = row.failure;
        return false;
      }
    } else if (row.id == GsGpuProgram::kTextureDecoder && !lateError.empty()) {
      error = lateError;
      return false;
    } else if (row.id == GsGpuProgram::kSurfaceLoadCount) {
      pages = GsPageCoherence{};
    }
  }
  return true;
}

// `need` stores the handle and records the text on failure, and the chain stops at the first
// failure. The draw target is an R8 render target 2,048 x scale a side.
bool GsGpu::Impl::makeStates(std::string& error) {
  // Each fixed state the drawing relies on: without one it would draw wrongly.
  const auto need = [&error](GpuId& slot, GpuId made, const char* text) {
    slot = made;
    if (made == kNoGpuObject) error = text;
    return made != kNoGpuObject;
  };
  if (!need(overlayBlend, device->createBlendState(kGpuBlendOverlay), "the overlay blend state")) return false;
  const u32 side = kDrawTargetSide * static_cast<u32>(scale);
  if (!need(drawTarget, device->createTexture({side, side, GpuFormat::kR8Unorm, kGpuBindRenderTarget}),
            "render target") ||
      !need(drawTargetView, device->createRenderTargetView(drawTarget), "render target") ||
      !need(noWritesBlend, device->createBlendState(kGpuBlendNoWrites), "the blend state without writes") ||
      !need(rasterizer[0], device->createRasterizerState(false), "the rasterizer states") ||
      !need(rasterizer[1], device->createRasterizerState(true), "the rasterizer states") ||
      !need(noDepthStencil, device->createDepthStencilState(GpuDepthDesc{}), "the depth-stencil state") ||
      !need(pointSampler, device->createSampler({GpuFilter::kPoint, GpuAddress::kClamp, GpuAddress::kClamp}),
            "the samplers") ||
      !need(linearSampler, device->createSampler({GpuFilter::kLinear, GpuAddress::kClamp, GpuAddress::kClamp}),
            "the samplers"))
    return false;
  // Bit 0 clamps U and bit 1 clamps V: index 0 wraps both, 1 clamps U, 2 clamps V, 3 clamps both.
  for (u32 i = 0; i < kTextureSamplers; ++i) {
    const GpuAddress u = (i & 1) != 0 ? GpuAddress::kClamp : GpuAddress::kWrap;
    const GpuAddress v = (i & 2) != 0 ? GpuAddress::kClamp : GpuAddress::kWrap;
    if (!need(textureSamplers[i], device->createSampler({GpuFilter::kLinear, u, v}), "the samplers")) return false;
  }
  // Both constant buffers are dynamic and 256 bytes: one for program constants and one for the
  // PrimState.
  const GpuBufferDesc constantBuffer{kConstantBytes, GpuUsage::kDynamic, kGpuBindConstant, 0, 0, nullptr};
  if (!need(constants, device->createBuffer(constantBuffer), "the constant buffers") ||
      !need(primState, device->createBuffer(constantBuffer), "the constant buffers"))
    return false;
  for (u32 i = 0; i < kTexSources; ++i) {
    // Each 16-byte block holds its own index in the first word and zeros after it.
    const u32 source[kTexSourceBytes / 4] = {i};
    if (!need(texSources[i],
              device->createBuffer({kTexSourceBytes, GpuUsage::kImmutable, kGpuBindConstant, 0, 0, source}),
              "the constant buffers"))
      return false;
  }
  return true;
}

bool GsGpu::Impl::makeSwapChain(std::string& error) {
  // Without a window no swap chain is made and init still succeeds.
  if (window == nullptr) return true;
  swapChain = device->createSwapChain(window);
  if (swapChain == kNoGpuObject) {
    error = "no swap chain for the window";
    return false;
  }
  return true;
}

// The handle is reset after release, so releasing twice does nothing, as releaseAll does from both
// init and the destructor.
void GsGpu::Impl::release(GpuId& object) {
  if (object != kNoGpuObject) device->release(object);
  object = kNoGpuObject;
}

void GsGpu::Impl::release(GpuBufferViews& views) {
  release(views.unordered);
  release(views.shaderResource);
  release(views.buffer);
}

// Views go before their resources, the context and the device last.
void GsGpu::Impl::releaseAll() {
  releasePresentation();
  release(swapChain);
  prims.release(*device);
  vertices.release(*device);
  uploads.release(*device);
  // The page coherence is reset with the surfaces, since it refers to surfaces by index.
  for (Surface& s : surfaces) releaseSurfaceTexture(s);
  surfaces.clear();
  pages = GsPageCoherence{};
  for (GpuId& p : programs) release(p);
  release(gsMemoryLayout);
  release(fastLayout);
  for (GpuId& s : texSources) release(s);
  release(primState);
  release(constants);
  for (GpuId& s : textureSamplers) release(s);
  release(linearSampler);
  release(pointSampler);
  release(noDepthStencil);
  release(depthLoadState);
  for (GpuId& r : rasterizer) release(r);
  release(noWritesBlend);
  release(drawTargetView);
  release(drawTarget);
  release(overlayBlend);
  release(copy);
  release(cluts);
  release(swizzle);
  release(gsMemory);
  // The flags are cleared so the next init decides them again.
  gsMemoryOnly = false;
  hardwareTexts = false;
  for (auto& [key, state] : blendStates) release(state);
  blendStates.clear();
  for (auto& [key, state] : depthStates) release(state);
  depthStates.clear();
  release(floorBlend);
  decodedTextures.clear([this](DecodedTexture& e) {
    release(e.shaderResource);
    release(e.unordered);
    release(e.texture);
  });
  // The device goes last, after every object made from it.
  device->releaseDevice();
}
