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
  // Most records draw in one band or two; the rare longer spans take a loop
  // of their own, so that the common ones cost no mispredicted branch.
  const BandSpan* spans = batch.bands.data();
  std::array<u32, kGsBands + 1> bandCount{};  // one past the last band: first + 1 stays inside
  for (u32 i = 0; i < records; ++i) {
    const u32 first = firstBand(spans[i]), last = lastBand(spans[i]);
    if (first > last) continue;  // draws nowhere
    ++bandCount[first];
    bandCount[first + 1] += last > first ? 1 : 0;
    for (u32 band = first + 2; band <= last; ++band) ++bandCount[band];
  }
  std::array<u32, kGsBands + 1> offset{};
  u32 running = 0;
  batch.jobs.clear();
  for (u32 band = 0; band < kGsBands; ++band) {  // ascending band order
    if (bandCount[band] == 0) continue;
    batch.jobs.push_back({band, running, bandCount[band], bandLast[band]});
    bandLast[band] = serial + 1;
    offset[band] = running;
    running += bandCount[band];
  }
  // A slot past the lists takes the write for the second band that a
  // record of one band does not have.
  offset[kGsBands] = running;
  batch.indices.resize(running + 1);
  u32* indices = batch.indices.data();
  for (u32 i = 0; i < records; ++i) {
    const u32 first = firstBand(spans[i]), last = lastBand(spans[i]);
    if (first > last) continue;
    indices[offset[first]++] = i;
    u32& second = offset[last > first ? first + 1 : kGsBands];
    indices[second] = i;
    second += last > first ? 1 : 0;
    for (u32 band = first + 2; band <= last; ++band) indices[offset[band]++] = i;
  }
  batch.indices.resize(running);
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
