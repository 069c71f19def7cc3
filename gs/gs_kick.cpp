// The vertex queue and the primitive kick.
#include <algorithm>
#include <bit>

#include "gs/gs.h"
#include "gs/gs_draw_state.h"

namespace {

// Vertices that complete a primitive, by PRIM type.
constexpr u32 kVerticesNeeded[8] = {1, 2, 2, 3, 3, 3, 2, 1};

// The 16:9 UI layer is drawn squeezed by 3/4 around x = 256 pixels (4,096 in
// 12.4); a sprite this wide after squeezing (360 pixels) is a full-screen
// backdrop and keeps its true width.
constexpr s32 kSqueezeCentre = 4096;
constexpr s32 kUnsqueezedSpriteWidth = 5760;

constexpr s32 squeezeX(s32 x) { return (x - kSqueezeCentre) * 3 / 4 + kSqueezeCentre; }
constexpr s32 unsqueezeX(s32 x) { return (4 * x - 4 * kSqueezeCentre) / 3 + kSqueezeCentre; }

float floatOf(u32 bits) { return std::bit_cast<float>(bits); }

}  // namespace

void Gs::vertex(u64 xy, u32 z, bool drawing) {
  const PrimAttributes attributes = regs.attributes();
  const XyOffset offset = contexts[attributes.ctxt()].xyoffset;
  GsVertex& v = queue_[vertexCount_ < 2 ? vertexCount_ : 2];
  v.x = static_cast<s32>(gsField(xy, 0, 16)) - static_cast<s32>(offset.ofx());
  v.y = static_cast<s32>(gsField(xy, 16, 16)) - static_cast<s32>(offset.ofy());
  if (uiLayer) v.x = squeezeX(v.x);
  v.z = z;
  v.R = static_cast<u8>(gsField(regs.rgbaq, 0, 8));
  v.G = static_cast<u8>(gsField(regs.rgbaq, 8, 8));
  v.B = static_cast<u8>(gsField(regs.rgbaq, 16, 8));
  v.A = static_cast<u8>(gsField(regs.rgbaq, 24, 8));
  v.S = floatOf(gsField(regs.st, 0, 32));
  v.T = floatOf(gsField(regs.st, 32, 32));
  v.Q = floatOf(gsField(regs.rgbaq, 32, 32));
  v.U = gsField(regs.uv, 0, 14);
  v.V = gsField(regs.uv, 16, 14);
  v.fog = static_cast<u8>(gsField(regs.fog, 56, 8));

  const auto kind = static_cast<GsPrimitiveKind>(regs.prim.type());
  if (++vertexCount_ < kVerticesNeeded[regs.prim.type()]) return;
  if (uiLayer && kind == GsPrimitiveKind::kSprite) {
    const s32 width = queue_[0].x > queue_[1].x ? queue_[0].x - queue_[1].x : queue_[1].x - queue_[0].x;
    if (width >= kUnsqueezedSpriteWidth) {
      queue_[0].x = unsqueezeX(queue_[0].x);
      queue_[1].x = unsqueezeX(queue_[1].x);
    }
  }
  if (drawing) kickPrimitive();
  switch (kind) {
    case GsPrimitiveKind::kLineStrip:
      queue_[0] = queue_[1];
      vertexCount_ = 1;
      break;
    case GsPrimitiveKind::kTriangleStrip:
      queue_[0] = queue_[1];
      queue_[1] = queue_[2];
      vertexCount_ = 2;
      break;
    case GsPrimitiveKind::kTriangleFan:
      queue_[1] = queue_[2];
      vertexCount_ = 2;
      break;
    default:
      vertexCount_ = 0;
      break;
  }
}

void Gs::kickPrimitive() {
  ++primitiveCount;
  flushSteps();  // steps recorded before the primitive run before it
  if (openBatch.empty() && !renderer_ && !drawSink) scheduler_->recordsComing();
  const bool filter = textureFilter.load(std::memory_order_relaxed);
  if (stateDirty || openBatch.empty() || filter != cachedTextureFilter_) {
    const PrimAttributes attributes = regs.attributes();
    GsDrawRanges ranges;
    cached_ = decodeDrawState(attributes, contexts[attributes.ctxt()], regs, filter, &ranges);
    const PixelKey key = pixelKeyOf(cached_);
    cached_.pixelFunction = (*pixelTable)[key];
    cached_.spanFunction = (*spanTable)[key];
    recordHazards({ranges.texture, ranges.frame, ranges.depth, layoutKey(cached_.fpsm, cached_.fbw, cached_.fbp),
                   layoutKey(cached_.zpsm, cached_.fbw, cached_.zbp), cached_.tme != 0, cached_.ztest != 0});
    cached_.clut = clut_.current()->data();
    cached_.clutSerial = clutSerial;
    openBatch.keepClut(clut_.current());
    cachedTextureFilter_ = filter;
    stateDirty = false;
    openBatch.addState(cached_);
  }
  openBatch.addKick(queue_, static_cast<GsPrimitiveKind>(regs.prim.type()));
  if (openBatchFull()) flushDraws();
}

// What the new draw state reads and writes against the open batch (closed
// first on a conflict; the next one then waits for it) and, on the CPU,
// against the batches in flight.
void Gs::recordHazards(const HazardKey& key) {
  key.with([&](std::span<const BlockRange> r, std::span<const GsTarget> w) {
    if (batchConflicts(open_, r, w)) {
      flushDraws();
      openDepends_ = scheduler_->submitted();
    }
    if (!renderer_) {
      if (!hazardKeyValid_ || !(hazardKey_ == key)) {
        hazardKey_ = key;
        hazardKeyValid_ = true;
        hazardDependency_ = scheduler_->dependency(r, w);
      }
      openDepends_ = std::max(openDepends_, hazardDependency_);
      if (scheduler_->retired() < clutBarrier) openDepends_ = std::max(openDepends_, clutBarrier);
    }
    open_.add(r, w);
  });
}
