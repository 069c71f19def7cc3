#include "gs/gs_batch.h"

#include <algorithm>

namespace {

constexpr int kBandShift = 4;  // 16 rows a band
constexpr int kSubpixelShift = 4;  // 12.4 coordinates
constexpr int kHalfPixel = 8;
constexpr int kPixelCeiling = 15;

}  // namespace

bool recordRows(const GsPrimitive& record, int& first, int& last) {
  const s32 y0 = record.v[0].y;
  const s32 y1 = record.v[1].y;
  const s32 y2 = record.v[2].y;
  switch (record.kind) {
    case GsPrimitiveKind::kPoint:
      first = last = (y0 + kHalfPixel) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
      first = std::min(y0, y1) >> kSubpixelShift;
      last = (std::max(y0, y1) + kPixelCeiling) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kSprite:
      first = (std::min(y0, y1) + kPixelCeiling) >> kSubpixelShift;
      last = ((std::max(y0, y1) + kPixelCeiling) >> kSubpixelShift) - 1;
      break;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan:
      first = (std::min({y0, y1, y2}) + kPixelCeiling) >> kSubpixelShift;
      last = (std::max({y0, y1, y2}) - 1) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kUndefined:
      return false;
  }
  first = std::max(first, record.sy0);
  last = std::min({last, record.sy1, BandRows::kRows - 1});
  return last >= first && last >= 0;
}

void bucketBands(GsBatch& batch, u64 serial, GsBandTable& bandLast) {
  std::array<u32, kGsBands> bandCount{};
  std::vector<u32> noted;
  auto eachBand = [&](auto visit) {
    for (u32 i = 0; i < batch.records.size(); ++i) {
      int first = 0;
      int last = 0;
      if (!recordRows(batch.records[i], first, last)) continue;
      for (int band = std::max(first, 0) >> kBandShift; band <= last >> kBandShift; ++band) {
        visit(i, static_cast<u32>(band));
      }
    }
  };
  eachBand([&](u32, u32 band) {
    if (bandCount[band]++ == 0) noted.push_back(band);
  });
  std::sort(noted.begin(), noted.end());
  std::array<u32, kGsBands> offset{};
  u32 running = 0;
  batch.jobs.clear();
  for (const u32 band : noted) {
    batch.jobs.push_back({band, running, bandCount[band], bandLast[band]});
    bandLast[band] = serial + 1;
    offset[band] = running;
    running += bandCount[band];
  }
  batch.indices.assign(running, 0);
  eachBand([&](u32 record, u32 band) { batch.indices[offset[band]++] = record; });
}
