// Which renderer draws: the GS workers on the CPU from the start, a
// graphics-card renderer once useGpu succeeds.
#include <algorithm>
#include <utility>

#include "gs/gs.h"

namespace {

// The whole GS memory as one picture: 1,024 x 1,024 PSMCT32 pixels at block 0,
// 16 x 64 pixels wide.
constexpr u32 kWholeMemorySide = 1024;
constexpr u32 kWholeMemoryWidth = kWholeMemorySide / 64;
constexpr u64 kWholeMemoryBitbltbuf = u64{kWholeMemoryWidth} << 48 | u64{kPsmCt32} << 56;
constexpr u64 kWholeMemoryTrxreg = u64{kWholeMemorySide} | u64{kWholeMemorySide} << 32;

}  // namespace

Gs::~Gs() {
  // The workers stop before the memory and the batches they draw from go.
  scheduler_.reset();
}

bool Gs::useGpu(void* window, int scale, std::string& error) {
  waitIdle();
  std::unique_ptr<GsRenderer> next = makeRenderer();
  if (next && !next->init(window, std::clamp(scale, GsRenderer::kMinScale, GsRenderer::kMaxScale), error)) {
    next.reset();
  }
  renderer_ = std::move(next);
  if (!renderer_) return false;
  std::vector<u64> picture(size_t{kWholeMemorySide} * kWholeMemorySide / 2);
  for (u32 y = 0; y < kWholeMemorySide; ++y) {
    for (u32 x = 0; x < kWholeMemorySide; ++x) {
      const u64 word = memory.read(kPsmCt32, 0, kWholeMemoryWidth, static_cast<int>(x), static_cast<int>(y));
      const size_t pixel = size_t{y} * kWholeMemorySide + x;
      picture[pixel / 2] |= word << (32 * (pixel % 2));
    }
  }
  renderer_->upload(kWholeMemoryBitbltbuf, 0, kWholeMemoryTrxreg, picture);
  stateDirty = true;  // records now carry the renderer's palette slots
  return true;
}
