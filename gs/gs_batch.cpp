#include "gs/gs_batch.h"

void bucketBands(GsBatch& batch, u64 serial, GsBandTable& bandLast) {
  const u32 records = static_cast<u32>(batch.records.size());
  batch.bands.reserve(records);
  for (u32 i = static_cast<u32>(batch.bands.size()); i < records; ++i) {
    const GsKick& kick = batch.records.kick(i);
    const GsDrawState& state = batch.records.stateOf(kick);
    batch.bands.push_back(recordBands(kick.kind, kick.v, state));
    batch.inRecordOrder = batch.inRecordOrder || readsAcrossBands(state);
  }
  std::array<u32, kGsBands> bandCount{};
  for (const BandSpan span : batch.bands) {
    for (u32 band = firstBand(span); band <= lastBand(span); ++band) ++bandCount[band];
  }
  std::array<u32, kGsBands> offset{};
  u32 running = 0;
  batch.jobs.clear();
  for (u32 band = 0; band < kGsBands; ++band) {  // ascending band order
    if (bandCount[band] == 0) continue;
    batch.jobs.push_back({band, running, bandCount[band], bandLast[band]});
    bandLast[band] = serial + 1;
    offset[band] = running;
    running += bandCount[band];
  }
  batch.indices.resize(running);
  for (u32 i = 0; i < records; ++i) {
    for (u32 band = firstBand(batch.bands[i]); band <= lastBand(batch.bands[i]); ++band) {
      batch.indices[offset[band]++] = i;
    }
  }
}

void GsBatch::clear() {
  records.clear();
  bands.clear();
  step = {};
  reads.clear();
  targets.clear();
  cluts.clear();
  depends = 0;
  jobs.clear();
  indices.clear();
  inRecordOrder = false;
}
