/*
 * Stands in for a GPU device with host memory, so renderer code can run under tests. Every object
 * (buffer, texture, swap chain, view, program, state, sampler, query) is kept in objects_ under a
 * fresh id. Resources own their bytes, and views refer to their resource by id. Programs "compile"
 * to their own source text, and createProgram links each one to the twin that addTwin registered
 * under that text. The twin must therefore be added before the program is created. The bind calls
 * only record ids in bound_; dispatch and draw then call the bound program's twin, which reads
 * those bindings through bound() and bytes().
 */
#include "support/host_gpu_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gs/gpu/gpu_program.h"

namespace testing_support {

namespace {

// Bytes of a resource that fits the device; 0 when it does not.
u64 textureBytes(const GpuTextureDesc& d) {
  // Zero samples counts as one. For example, 640 x 448 with one sample of a 4-byte format gives
  // 1,146,880 bytes. A zero width or height also yields 0, and callers treat 0 as a refusal.
  const u64 bytes = u64{d.width} * d.height * std::max(d.samples, 1u) * gpuFormatBytes(d.format);
  return bytes <= HostGpuDevice::kMaxBytes ? bytes : 0;
}

bool isUnorm8(GpuFormat format) { return format == GpuFormat::kR8Unorm || format == GpuFormat::kR8G8B8A8Unorm; }

}  // namespace

// A second registration for the same source text replaces the first.
void HostGpuDevice::addTwin(std::string source, HostTwin twin) { twins_[std::move(source)] = std::move(twin); }

// The key is the program text assembled at this scale, the same text the renderer compiles.
// compile hands that text back as the code, so createProgram finds the twin by it.
void HostGpuDevice::addTwin(GsGpuProgram program, int scale, HostTwin twin) {
  addTwin(assembleGpuProgram(gsGpuProgram(program).source, scale), std::move(twin));
}

// at() throws std::out_of_range for an id that was never kept.
const HostGpuDevice::Object& HostGpuDevice::object(GpuId id) const { return objects_.at(id); }

// A view resolves one step to its resource's bytes; an object that names no resource yields its
// own bytes. An unknown id, or a view whose resource is not found, gives an empty span. The span
// points into the object's vector, so reassigning those bytes (as resizeSwapChain does) leaves it
// dangling.
std::span<u8> HostGpuDevice::bytes(GpuId resourceOrView) {
  auto it = objects_.find(resourceOrView);
  if (it != objects_.end() && it->second.resource != kNoGpuObject) it = objects_.find(it->second.resource);
  if (it == objects_.end()) return {};
  return it->second.bytes;
}

// Ids rise by one for each object kept, so no two objects share an id.
GpuId HostGpuDevice::keep(Object object) {
  objects_.emplace(++lastId_, std::move(object));
  return lastId_;
}

HostGpuDevice::Object* HostGpuDevice::find(GpuId id, Kind kind) {
  const auto it = objects_.find(id);
  return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// A buffer is tried first, then a texture, then a swap chain, whose back buffer is stored as a
// texture.
HostGpuDevice::Object* HostGpuDevice::findResource(GpuId id) {
  if (Object* buffer = find(id, Kind::kBuffer)) return buffer;
  return textureOf(id);
}

HostGpuDevice::Object* HostGpuDevice::textureOf(GpuId id) {
  if (Object* texture = find(id, Kind::kTexture)) return texture;
  return find(id, Kind::kSwapChain);
}

GpuId HostGpuDevice::createBuffer(const GpuBufferDesc& desc) {
  if (desc.bytes == 0 || desc.bytes > kMaxBytes) return kNoGpuObject;
  Object buffer{.kind = Kind::kBuffer, .buffer = desc};
  // The stored description drops the caller's pointer because the contents are copied below, and
  // that pointer need not outlive this call.
  buffer.buffer.initial = nullptr;
  buffer.bytes.assign(desc.bytes, 0);
  if (desc.initial != nullptr) std::memcpy(buffer.bytes.data(), desc.initial, desc.bytes);
  return keep(std::move(buffer));
}

// A view needs the resource's bind flag for its kind. Shader-resource and unordered views must
// also match the resource: buffers take only non-texture views and textures take only texture
// views. A buffer view must fit: structured elements are the buffer's stride and others are 4
// bytes, so 100 structured elements of stride 16 need 1,600 bytes. A texture view's format must
// have the texture format's texel size.
GpuId HostGpuDevice::makeView(Kind kind, GpuId resource, u32 bind, const GpuViewDesc& view) {
  const Object* target = findResource(resource);
  if (target == nullptr) return kNoGpuObject;
  const bool isBuffer = target->kind == Kind::kBuffer;
  const u32 flags = isBuffer ? target->buffer.bind : target->texture.bind;
  if ((flags & bind) == 0) return kNoGpuObject;
  if (kind == Kind::kShaderResource || kind == Kind::kUnordered) {
    if (isBuffer == (view.kind == GpuViewKind::kTexture)) return kNoGpuObject;
    const u64 elementBytes = view.kind == GpuViewKind::kStructured ? target->buffer.stride : 4;
    if (isBuffer && (elementBytes == 0 || u64{view.elements} * elementBytes > target->bytes.size())) return kNoGpuObject;
    if (!isBuffer && gpuFormatBytes(view.format) != gpuFormatBytes(target->texture.format)) return kNoGpuObject;
  }
  // The view stores its resource's id, not a pointer, so it resolves through objects_ each time.
  return keep({.kind = kind, .resource = resource, .view = view});
}

GpuId HostGpuDevice::createShaderResourceView(GpuId resource, const GpuViewDesc& view) {
  return makeView(Kind::kShaderResource, resource, kGpuBindShaderResource, view);
}

GpuId HostGpuDevice::createUnorderedView(GpuId resource, const GpuViewDesc& view) {
  return makeView(Kind::kUnordered, resource, kGpuBindUnordered, view);
}

GpuId HostGpuDevice::createTexture(const GpuTextureDesc& desc) {
  const u64 size = textureBytes(desc);
  if (size == 0) return kNoGpuObject;
  Object texture{.kind = Kind::kTexture, .texture = desc};
  texture.bytes.assign(size, 0);
  return keep(std::move(texture));
}

GpuId HostGpuDevice::createRenderTargetView(GpuId texture) {
  const Object* target = textureOf(texture);
  const bool swapChain = target != nullptr && target->kind == Kind::kSwapChain;
  // A swap chain's back buffer gets its view only through createBackBufferView, which skips the
  // bind-flag check.
  if (target == nullptr || swapChain) return kNoGpuObject;  // its view comes from createBackBufferView
  return makeView(Kind::kRenderTarget, texture, kGpuBindRenderTarget, {});
}

// Only plain textures take a depth view, with the same texel size. The view's format is recorded
// so that readers of the depth target interpret its bytes in that format.
GpuId HostGpuDevice::createDepthStencilView(GpuId texture, GpuFormat format) {
  const Object* target = find(texture, Kind::kTexture);
  if (target == nullptr || gpuFormatBytes(format) != gpuFormatBytes(target->texture.format)) return kNoGpuObject;
  const GpuId view = makeView(Kind::kDepthStencil, texture, kGpuBindDepthStencil, {});
  if (view != kNoGpuObject) objects_.at(view).depthFormat = format;
  return view;
}

// The compiled code is the source itself: the program finds its twin by it.
bool HostGpuDevice::compile(std::string_view source, const char*, std::vector<u8>& code, std::string& message) {
  message.clear();
  code.assign(source.begin(), source.end());
  return true;
}

// An unmatched program is still created with a null twin, and the failure is reported only when
// work runs it.
GpuId HostGpuDevice::createProgram(GpuStage stage, std::span<const u8> code) {
  const auto it = twins_.find(std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
  return keep({.kind = Kind::kProgram, .stage = stage, .twin = it != twins_.end() ? &it->second : nullptr});
}

GpuId HostGpuDevice::createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8>) {
  return keep({.kind = Kind::kInputLayout, .layout = {elements.begin(), elements.end()}});
}

GpuId HostGpuDevice::createBlendState(const GpuBlendDesc& desc) {
  return keep({.kind = Kind::kBlendState, .blend = desc});
}

GpuId HostGpuDevice::createRasterizerState(bool scissor) {
  return keep({.kind = Kind::kRasterizerState, .scissor = scissor});
}

GpuId HostGpuDevice::createDepthStencilState(const GpuDepthDesc& desc) {
  return keep({.kind = Kind::kDepthState, .depth = desc});
}

GpuId HostGpuDevice::createSampler(const GpuSamplerDesc& desc) { return keep({.kind = Kind::kSampler, .sampler = desc}); }

GpuId HostGpuDevice::createQuery(GpuQueryKind kind) { return keep({.kind = Kind::kQuery, .query = kind}); }

// The window handle is only checked for null. The back buffer is an 8-bit RGBA texture of
// windowWidth x windowHeight.
GpuId HostGpuDevice::createSwapChain(void* window) {
  if (window == nullptr) return kNoGpuObject;
  const GpuTextureDesc desc{windowWidth, windowHeight, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget};
  const u64 size = textureBytes(desc);
  if (size == 0) return kNoGpuObject;
  Object swapChain{.kind = Kind::kSwapChain, .texture = desc};
  swapChain.bytes.assign(size, 0);
  return keep(std::move(swapChain));
}

bool HostGpuDevice::windowSize(GpuId swapChain, u32& width, u32& height) {
  if (find(swapChain, Kind::kSwapChain) == nullptr) return false;
  width = windowWidth;
  height = windowHeight;
  return true;
}

bool HostGpuDevice::resizeSwapChain(GpuId swapChain, u32 width, u32 height) {
  Object* chain = find(swapChain, Kind::kSwapChain);
  if (chain == nullptr) return false;
  // Resizing is refused while any object refers to the chain as its resource, such as a
  // back-buffer view, because the bytes are reallocated below.
  for (const auto& [id, object] : objects_)
    if (object.resource == swapChain) return false;  // a view of the buffer still exists
  GpuTextureDesc desc = chain->texture;
  desc.width = width;
  desc.height = height;
  const u64 size = textureBytes(desc);
  if (size == 0) return false;
  chain->texture = desc;
  chain->bytes.assign(size, 0);
  return true;
}

GpuId HostGpuDevice::createBackBufferView(GpuId swapChain) {
  if (find(swapChain, Kind::kSwapChain) == nullptr) return kNoGpuObject;
  return keep({.kind = Kind::kRenderTarget, .resource = swapChain});
}

void HostGpuDevice::present(GpuId swapChain) {
  const Object* chain = find(swapChain, Kind::kSwapChain);
  if (chain == nullptr) return;
  ++presents;
  presented = chain->bytes;
}

// Write modes need a dynamic resource and reading needs a staging one. A resource that is already
// mapped returns an empty mapping until unmap.
GpuMapped HostGpuDevice::map(GpuId resource, GpuMapMode mode) {
  Object* target = findResource(resource);
  if (target == nullptr || target->mapped) return {};
  const GpuUsage usage = target->kind == Kind::kBuffer ? target->buffer.usage : target->texture.usage;
  const bool writing = mode != GpuMapMode::kRead;
  const bool allowed = writing ? usage == GpuUsage::kDynamic : usage == GpuUsage::kStaging;
  if (!allowed) return {};
  // Old contents are gone after a discard: a writer that relies on them reads this.
  if (mode == GpuMapMode::kDiscard) std::fill(target->bytes.begin(), target->bytes.end(), kDiscardedByte);
  target->mapped = true;
  // Textures report their row pitch in bytes; for example, 256 texels of 4 bytes give 1,024.
  // Buffers report 0.
  const u32 pitch = target->kind == Kind::kBuffer ? 0 : target->texture.width * gpuFormatBytes(target->texture.format);
  return {target->bytes.data(), pitch};
}

void HostGpuDevice::unmap(GpuId resource) {
  if (Object* target = findResource(resource)) target->mapped = false;
}

void HostGpuDevice::bindProgram(GpuStage stage, GpuId program) { bound_.programs[static_cast<size_t>(stage)] = program; }

void HostGpuDevice::bindShaderResources(GpuStage stage, u32 firstSlot, std::span<const GpuId> views) {
  auto& slots = bound_.resources[static_cast<size_t>(stage)];
  // The bound is checked by subtraction, so firstSlot plus the count cannot overflow.
  if (firstSlot > slots.size() || views.size() > slots.size() - firstSlot) {
    ADD_FAILURE() << "shader resources bound beyond slot " << kResourceSlots;
    return;
  }
  std::copy(views.begin(), views.end(), slots.begin() + firstSlot);
}

void HostGpuDevice::bindUnorderedViews(u32 firstSlot, std::span<const GpuId> views) {
  if (firstSlot > bound_.unordered.size() || views.size() > bound_.unordered.size() - firstSlot) {
    ADD_FAILURE() << "unordered views bound beyond slot " << kUnorderedSlots;
    return;
  }
  std::copy(views.begin(), views.end(), bound_.unordered.begin() + firstSlot);
}

void HostGpuDevice::bindConstantBuffer(GpuStage stage, u32 slot, GpuId buffer) {
  if (slot >= kConstantSlots) {
    ADD_FAILURE() << "constant buffer bound at slot " << slot;
    return;
  }
  bound_.constants[static_cast<size_t>(stage)][slot] = buffer;
}

void HostGpuDevice::bindSampler(GpuStage stage, u32 slot, GpuId sampler) {
  if (slot >= kSamplerSlots) {
    ADD_FAILURE() << "sampler bound at slot " << slot;
    return;
  }
  bound_.samplers[static_cast<size_t>(stage)][slot] = sampler;
}

void HostGpuDevice::bindVertexBuffer(GpuId buffer, u32 stride, u32 offset) {
  bound_.vertexBuffer = buffer;
  bound_.vertexStride = stride;
  bound_.vertexOffset = offset;
}

void HostGpuDevice::clearRenderTarget(GpuId view, const std::array<float, 4>& rgba) {
  const Object* target = find(view, Kind::kRenderTarget);
  Object* texture = target != nullptr ? textureOf(target->resource) : nullptr;
  if (texture == nullptr) return;
  // Only 8-bit UNORM targets are cleared; any other format fails the test and is left unchanged.
  if (!isUnorm8(texture->texture.format)) {
    ADD_FAILURE() << "the host device clears only 8-bit UNORM targets";
    return;
  }
  // UNORM: the channel saturated, x 255, rounded to nearest.
  const u32 texel = gpuFormatBytes(texture->texture.format);
  u8 value[4];
  for (u32 c = 0; c < texel; ++c)
    value[c] = static_cast<u8>(std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f));
  // The one texel pattern is repeated over every byte of the texture, samples included.
  for (size_t i = 0; i < texture->bytes.size(); i += texel) std::memcpy(&texture->bytes[i], value, texel);
}

// Work needs a program of the matching stage and a twin. The twin gets the whole work item and
// reads the current bindings itself.
void HostGpuDevice::run(GpuStage stage, const HostWork& work) {
  const Object* program = find(work.program, Kind::kProgram);
  if (program == nullptr || program->stage != stage) {
    ADD_FAILURE() << "work without a program of its stage";
    return;
  }
  if (program->twin == nullptr) {
    ADD_FAILURE() << "work of a program without a twin";
    return;
  }
  (*program->twin)(*this, work);
}

void HostGpuDevice::dispatch(u32 groupsX, u32 groupsY, u32 groupsZ) {
  // A dispatch carries only its group counts; vertex fields stay zero.
  run(GpuStage::kCompute, {.program = bound_.programs[static_cast<size_t>(GpuStage::kCompute)],
                           .groups = {groupsX, groupsY, groupsZ}});
}

void HostGpuDevice::draw(u32 vertexCount, u32 firstVertex) {
  // A draw carries only its vertex range; group counts stay zero.
  run(GpuStage::kPixel, {.program = bound_.programs[static_cast<size_t>(GpuStage::kPixel)],
                         .vertexCount = vertexCount,
                         .firstVertex = firstVertex});
}

void HostGpuDevice::copyBuffer(GpuId destination, u64 destinationOffset, GpuId source, u64 sourceOffset, u64 bytes) {
  Object* to = find(destination, Kind::kBuffer);
  const Object* from = find(source, Kind::kBuffer);
  if (to == nullptr || from == nullptr) return;
  // Fits are tested by subtraction to avoid overflow. memmove allows a copy within one buffer
  // whose ranges overlap.
  const auto fits = [bytes](const Object& buffer, u64 offset) {
    return offset <= buffer.bytes.size() && bytes <= buffer.bytes.size() - offset;
  };
  if (!fits(*to, destinationOffset) || !fits(*from, sourceOffset)) return;
  std::memmove(to->bytes.data() + destinationOffset, from->bytes.data() + sourceOffset, bytes);
}

void HostGpuDevice::copyTexture(GpuId destination, u32 x, u32 y, GpuId source, const GpuRect& region) {
  Object* to = textureOf(destination);
  const Object* from = textureOf(source);
  // An empty or inverted region copies nothing.
  if (to == nullptr || from == nullptr || region.right <= region.left || region.bottom <= region.top) return;
  const GpuTextureDesc& t = to->texture;
  const GpuTextureDesc& f = from->texture;
  const u32 texel = gpuFormatBytes(f.format);
  if (t.samples != 1 || f.samples != 1 || gpuFormatBytes(t.format) != texel) return;
  const u64 width = region.right - region.left, height = region.bottom - region.top;
  // The region must lie inside the source, and its placement must lie inside the destination.
  // Multisampled textures and differing texel sizes are refused above. Rows are copied one by one
  // because the two widths differ.
  if (region.right > f.width || region.bottom > f.height || x + width > t.width || y + height > t.height) return;
  for (u64 row = 0; row < height; ++row)
    std::memmove(&to->bytes[((y + row) * t.width + x) * texel],
                 &from->bytes[((region.top + row) * f.width + region.left) * texel], width * texel);
}

void HostGpuDevice::resolve(GpuId destination, GpuId source, GpuFormat format) {
  Object* to = textureOf(destination);
  const Object* from = textureOf(source);
  if (to == nullptr || from == nullptr) return;
  const GpuTextureDesc& t = to->texture;
  const GpuTextureDesc& f = from->texture;
  // The destination must be single-sampled and of the same size. Both texel sizes must equal the
  // given format's.
  if (t.samples != 1 || t.width != f.width || t.height != f.height || gpuFormatBytes(t.format) != gpuFormatBytes(format) ||
      gpuFormatBytes(f.format) != gpuFormatBytes(format))
    return;
  if (!isUnorm8(format)) {
    ADD_FAILURE() << "the host device resolves only 8-bit UNORM textures";
    return;
  }
  // Each channel the rounded mean of the pixel's samples.
  const u32 samples = f.samples, texel = gpuFormatBytes(format);
  for (u64 pixel = 0; pixel < u64{t.width} * t.height; ++pixel)
    for (u32 c = 0; c < texel; ++c) {
      u32 sum = 0;
      for (u32 s = 0; s < samples; ++s) sum += from->bytes[(pixel * samples + s) * texel + c];
      // The mean is rounded half up. For example, four samples 10, 10, 11, 11 sum to 42, and (42 +
      // 2) / 4 gives 11.
      to->bytes[pixel * texel + c] = static_cast<u8>((sum + samples / 2) / samples);
    }
}

void HostGpuDevice::beginQuery(GpuId query) {
  // Beginning a query makes it unreadable until it is ended again.
  if (Object* q = find(query, Kind::kQuery)) q->ended = false;
}

void HostGpuDevice::endQuery(GpuId query) {
  if (Object* q = find(query, Kind::kQuery)) {
    q->ended = true;
    // The device's ticks are captured when the query ends, so later changes to ticks do not reach
    // it.
    q->ticks = ticks;
  }
}

GpuQueryState HostGpuDevice::queryData(GpuId query, GpuQueryData& data) {
  const Object* q = find(query, Kind::kQuery);
  // A query that was never ended, or is open again, reports failure.
  if (q == nullptr || !q->ended) return GpuQueryState::kFailed;
  if (q->query == GpuQueryKind::kTimestamp) {
    data.ticks = q->ticks;
  } else {
    // Non-timestamp queries read frequency and disjoint as the device holds them at this call, not
    // when the query ended.
    data.frequency = frequency;
    data.disjoint = disjoint;
  }
  return GpuQueryState::kReady;
}

}  // namespace testing_support
