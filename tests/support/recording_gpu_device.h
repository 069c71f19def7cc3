/*
 * RecordingGpuDevice writes each call as a line of text into a DeviceLog that the test owns. Calls
 * that can fail go through succeed, which compares the call's future index in the log with failAt.
 * Creations also go through make, which hands out consecutive ids and remembers each call's text
 * so that release can log it. Binds, draws and copies are appended directly and cannot fail.
 * Buffers with dynamic or staging usage, and staging textures, get a host byte array; map returns
 * it and memory() exposes it.
 */
#pragma once
// A graphics device that records every call in order and makes whatever it is
// asked for, except the one call a test tells it to fail. Dynamic and staging
// resources map onto host memory so that what was written can be read back.
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "gs/gpu/gpu_program.h"
#include "platform/gpu_device.h"

namespace testing_support {

// The device's log and its settings outlive it: a test reads them after the
// renderer released everything.
struct DeviceLog {
  // Each call as text, in call order. A call's index here is the number that failAt is compared
  // with.
  std::vector<std::string> calls;
  // Appended by release with the creating call's text. releaseDevice adds "device" only after a
  // successful createDevice, and only once until the next one.
  std::vector<std::string> releases;  // "release <call that made it>", and "device" last
  // Index of the call that fails (a creation gives no object, a query false).
  size_t failAt = SIZE_MAX;
  // A capability query answers one of these only when its own logged call is not the failing one;
  // otherwise it answers false.
  bool rasterizerOrderedViews = true;
  bool noOverwriteOnShaderResource = true;
  bool doubles = true;
  std::string compilerMessage;  // what a failing compilation reports
  u32 windowWidth = 640;        // what windowSize answers
  u32 windowHeight = 480;
  GpuQueryState queryState = GpuQueryState::kReady;  // what queryData answers, with:
  // Copied into the caller's data only when queryState is kReady; with any other state, the
  // caller's data is left as it was.
  GpuQueryData queryAnswer;
  // Raised by make on each successful creation and lowered by release. releaseDevice does not
  // touch it, so zero here means every made object was released.
  size_t liveObjects = 0;       // made and not yet released
  // When off, map skips succeed altogether. Maps then neither log nor fail, and they take no
  // index, so the later calls' indices shift.
  bool recordMaps = true;       // off for timing: maps and unmaps are not logged

  // Index of the first call that starts with the prefix, or SIZE_MAX when there is none. It uses
  // the same numbering as failAt.
  size_t find(std::string_view prefix) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].starts_with(prefix)) return i;
    return SIZE_MAX;
  }
  // Counts by prefix, so "bind" counts every kind of bind.
  size_t count(std::string_view prefix) const {
    size_t n = 0;
    for (const std::string& call : calls) n += call.starts_with(prefix);
    return n;
  }
};

class RecordingGpuDevice final : public GpuDevice {
public:
  // The log is never cleared. A second device on the same log continues its call numbering and its
  // liveObjects count, though its ids start again.
  explicit RecordingGpuDevice(DeviceLog& log) : log_(log) {}

  bool createDevice() override { return succeed("createDevice"); }
  // Releases no made objects; each of those needs its own release call.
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
    // Only a successful creation gets memory. The bytes are zero-filled and rowPitch stays 0.
    if (id != kNoGpuObject && (d.usage == GpuUsage::kDynamic || d.usage == GpuUsage::kStaging))
      memory_[id].bytes.resize(d.bytes);
    return id;
  }
  GpuId createShaderResourceView(GpuId resource, const GpuViewDesc& v) override {
    return make(fmt::format("srv {} {}", resource, viewText(v)));
  }
  GpuId createUnorderedView(GpuId resource, const GpuViewDesc& v) override {
    return make(fmt::format("uav {} {}", resource, viewText(v)));
  }
  GpuId createTexture(const GpuTextureDesc& d) override {
    const GpuId id = make(fmt::format("texture {}x{} format {} bind {}{}{}", d.width, d.height, int(d.format), d.bind,
                                      d.usage == GpuUsage::kStaging ? " staging" : "",
                                      d.samples > 1 ? fmt::format(" samples {}", d.samples) : ""));
    if (id != kNoGpuObject && d.usage == GpuUsage::kStaging) {
      // Sized in u64 as width times height times format bytes, with the pitch being one row. For
      // example, 640x480 in a 4-byte format gives 1,228,800 bytes and a pitch of 2560.
      memory_[id] = {std::vector<u8>(u64{d.width} * d.height * gpuFormatBytes(d.format)),
                     d.width * gpuFormatBytes(d.format)};
    }
    return id;
  }
  GpuId createRenderTargetView(GpuId texture) override { return make(fmt::format("rtv {}", texture)); }
  GpuId createDepthStencilView(GpuId texture, GpuFormat format) override {
    return make(fmt::format("dsv {} format {}", texture, int(format)));
  }
  // The text is kept in sources before the failure check, so a failing compilation's text is
  // recorded too. On success the code is four 0xC0 bytes; on failure, code is left untouched.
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
  // For example, "layout POSITION@0 COLOR@12": each element's semantic, then its byte offset.
  GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8>) override {
    std::string text = "layout";
    for (const GpuVertexElement& e : elements) text += fmt::format(" {}@{}", e.semantic, e.offset);
    return make(text);
  }
  GpuId createBlendState(const GpuBlendDesc& d) override {
    // A disabled blend logs only its write mask. An enabled one logs the six factors and
    // operations as integers, then the mask.
    if (!d.enable) return make(fmt::format("blend off mask {}", d.writeMask));
    return make(fmt::format("blend on {} {} {} {} {} {} mask {}", int(d.sourceColour), int(d.destinationColour),
                            int(d.colourOp), int(d.sourceAlpha), int(d.destinationAlpha), int(d.alphaOp),
                            d.writeMask));
  }
  GpuId createRasterizerState(bool scissor) override { return make(fmt::format("rasterizer scissor {}", scissor)); }
  GpuId createDepthStencilState(const GpuDepthDesc& d) override {
    return make(d.test ? fmt::format("depthStencil test {} write {}", int(d.compare), d.write)
                       : fmt::format("depthStencil off write {}", d.write));
  }
  GpuId createSampler(const GpuSamplerDesc& d) override {
    return make(fmt::format("sampler {} u {} v {}", int(d.filter), int(d.u), int(d.v)));
  }
  GpuId createQuery(GpuQueryKind kind) override {
    // Every kind other than timestamp is logged as "disjoint".
    return make(kind == GpuQueryKind::kTimestamp ? "query timestamp" : "query disjoint");
  }
  GpuId createSwapChain(void*) override { return make("swapChain"); }
  bool windowSize(GpuId swapChain, u32& width, u32& height) override {
    // The size is written before the success check, so even the failing call hands back the log's
    // size.
    width = log_.windowWidth;
    height = log_.windowHeight;
    return succeed(fmt::format("windowSize {}", swapChain));
  }
  bool resizeSwapChain(GpuId swapChain, u32 width, u32 height) override {
    // Logs only; windowWidth and windowHeight keep their values.
    return succeed(fmt::format("resize {} {}x{}", swapChain, width, height));
  }
  GpuId createBackBufferView(GpuId swapChain) override { return make(fmt::format("backBuffer {}", swapChain)); }
  void present(GpuId swapChain) override { log_.calls.push_back(fmt::format("present {}", swapChain)); }

  GpuMapped map(GpuId resource, GpuMapMode mode) override {
    // Indexed by the mode's enum value; for example, "map 5 discard". A failing map returns an
    // empty GpuMapped.
    static constexpr const char* kModes[] = {"discard", "noOverwrite", "read"};
    if (log_.recordMaps && !succeed(fmt::format("map {} {}", resource, kModes[int(mode)]))) return {};
    // at() throws std::out_of_range for a resource with no host memory, such as a default-usage
    // buffer or one already released.
    HostMemory& memory = memory_.at(resource);
    return {memory.bytes.data(), memory.rowPitch};
  }
  void unmap(GpuId resource) override {
    if (log_.recordMaps) log_.calls.push_back(fmt::format("unmap {}", resource));
  }

  // Binds, settings, draws and copies all take an index in calls. A failAt equal to one of their
  // indices therefore makes no call fail.
  void bindProgram(GpuStage stage, GpuId program) override {
    log_.calls.push_back(fmt::format("bind program {} {}", stageName(stage), program));
  }
  void bindShaderResources(GpuStage stage, u32 firstSlot, std::span<const GpuId> views) override {
    // The views are joined with spaces; for example, "bind resources ps 0: 3 7".
    log_.calls.push_back(fmt::format("bind resources {} {}: {}", stageName(stage), firstSlot, fmt::join(views, " ")));
  }
  void bindUnorderedViews(u32 firstSlot, std::span<const GpuId> views) override {
    log_.calls.push_back(fmt::format("bind unordered {}: {}", firstSlot, fmt::join(views, " ")));
  }
  void bindConstantBuffer(GpuStage stage, u32 slot, GpuId buffer) override {
    log_.calls.push_back(fmt::format("bind constants {} {}: {}", stageName(stage), slot, buffer));
  }
  void bindSampler(GpuStage stage, u32 slot, GpuId sampler) override {
    log_.calls.push_back(fmt::format("bind sampler {} {}: {}", stageName(stage), slot, sampler));
  }
  void bindTargets(const GpuTargets& t) override {
    log_.calls.push_back(fmt::format("bind targets {} depth {} unordered {}: {}", t.renderTarget, t.depthStencil,
                                     t.unorderedSlot, t.unordered));
  }
  void bindBlendState(GpuId state) override { log_.calls.push_back(fmt::format("bind blend {}", state)); }
  void bindDepthStencilState(GpuId state) override { log_.calls.push_back(fmt::format("bind depth {}", state)); }
  void bindRasterizerState(GpuId state) override { log_.calls.push_back(fmt::format("bind rasterizer {}", state)); }
  void setViewport(const GpuViewport& v) override {
    log_.calls.push_back(fmt::format("viewport {} {} {} {}", v.x, v.y, v.width, v.height));
  }
  void setScissor(const GpuRect& r) override {
    log_.calls.push_back(fmt::format("scissor {} {} {} {}", r.left, r.top, r.right, r.bottom));
  }
  void bindInputLayout(GpuId layout) override { log_.calls.push_back(fmt::format("bind layout {}", layout)); }
  void bindVertexBuffer(GpuId buffer, u32 stride, u32 offset) override {
    log_.calls.push_back(fmt::format("bind vertices {} stride {} offset {}", buffer, stride, offset));
  }

  void clearRenderTarget(GpuId view, const std::array<float, 4>& rgba) override {
    log_.calls.push_back(fmt::format("clear {} {}", view, fmt::join(rgba, " ")));
  }
  void dispatch(u32 x, u32 y, u32 z) override { log_.calls.push_back(fmt::format("dispatch {} {} {}", x, y, z)); }
  void draw(u32 vertexCount, u32 firstVertex) override {
    log_.calls.push_back(fmt::format("draw {} from {}", vertexCount, firstVertex));
  }
  void copyBuffer(GpuId destination, u64 destinationOffset, GpuId source, u64 sourceOffset, u64 bytes) override {
    log_.calls.push_back(
        fmt::format("copy buffer {}@{} from {}@{} bytes {}", destination, destinationOffset, source, sourceOffset, bytes));
  }
  void copyTexture(GpuId destination, u32 x, u32 y, GpuId source, const GpuRect& r) override {
    log_.calls.push_back(fmt::format("copy texture {} at {},{} from {} {} {} {} {}", destination, x, y, source, r.left,
                                     r.top, r.right, r.bottom));
  }
  void resolve(GpuId destination, GpuId source, GpuFormat format) override {
    log_.calls.push_back(fmt::format("resolve {} from {} format {}", destination, source, int(format)));
  }
  void beginQuery(GpuId query) override { log_.calls.push_back(fmt::format("begin {}", query)); }
  void endQuery(GpuId query) override { log_.calls.push_back(fmt::format("end {}", query)); }
  GpuQueryState queryData(GpuId query, GpuQueryData& data) override {
    log_.calls.push_back(fmt::format("data {}", query));
    if (log_.queryState == GpuQueryState::kReady) data = log_.queryAnswer;
    return log_.queryState;
  }
  // made_.at throws std::out_of_range for an id that was never made or was already released. Any
  // host memory goes with the object.
  void release(GpuId object) override {
    log_.releases.push_back(made_.at(object));
    made_.erase(object);
    memory_.erase(object);
    --log_.liveObjects;
  }

  // The test reads and writes the same bytes that map hands out. Throws for ids without host
  // memory.
  std::vector<u8>& memory(GpuId buffer) { return memory_.at(buffer).bytes; }
  std::vector<std::string> sources;  // every text compiled, in order

private:
  // Looked up by the stage's enum value, in the order vs, ps, cs.
  static const char* stageName(GpuStage stage) {
    static constexpr const char* kNames[] = {"vs", "ps", "cs"};
    return kNames[static_cast<int>(stage)];
  }
  static std::string viewText(const GpuViewDesc& v) {
    switch (v.kind) {
      case GpuViewKind::kRaw: return fmt::format("raw {}", v.elements);
      case GpuViewKind::kStructured: return fmt::format("structured {}", v.elements);
      // Falls through to the format text after the switch.
      case GpuViewKind::kTexture: break;
    }
    return fmt::format("texture format {}", int(v.format));
  }

  // The check uses the size before the push, so the call that lands at index failAt fails. For
  // example, failAt 0 fails the first logged call. At most one call ever fails, because the size
  // then grows past failAt.
  bool succeed(std::string call) {
    const bool ok = log_.calls.size() != log_.failAt;
    log_.calls.push_back(std::move(call));
    if (ok && log_.calls.back() == "createDevice") hasDevice_ = true;
    return ok;
  }
  GpuId make(std::string call) {
    // Copied before the move, because the text is still needed for made_.
    const std::string text = call;
    // A failed creation takes no id, so ids stay consecutive over successful creations, starting
    // at the value after kNoGpuObject.
    if (!succeed(std::move(call))) return kNoGpuObject;
    made_[++lastId_] = text;
    ++log_.liveObjects;
    return lastId_;
  }

  DeviceLog& log_;
  bool hasDevice_ = false;
  GpuId lastId_ = kNoGpuObject;
  // Maps each live id to its creating call's text, for the releases log.
  std::map<GpuId, std::string> made_;
  // Dynamic and staging resources; textures have a row pitch.
  struct HostMemory {
    std::vector<u8> bytes;
    // Stays 0 for buffers.
    u32 rowPitch = 0;
  };
  std::map<GpuId, HostMemory> memory_;
};

}  // namespace testing_support
