#include "gs/gs_batch.h"

#include <algorithm>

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

// Each step takes the smaller head, both when they are equal, without a
// branch: two bands' records interleave unpredictably, and a merge that
// branched on them mispredicted about every other step.
void mergeBandIndices(std::span<const u32> a, std::span<const u32> b, std::vector<u32>& out) {
  out.resize(a.size() + b.size());
  u32* to = out.data();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const u32 x = a[i], y = b[j];
    *to++ = std::min(x, y);
    // The sign of each difference says which head is smaller (a compare
    // the compiler turns back into a branch).
    const u64 xBelow = (u64{x} - y) >> 63, yBelow = (u64{y} - x) >> 63;
    i += 1 - yBelow;
    j += 1 - xBelow;
  }
  to = std::copy(a.begin() + static_cast<std::ptrdiff_t>(i), a.end(), to);
  to = std::copy(b.begin() + static_cast<std::ptrdiff_t>(j), b.end(), to);
  out.resize(static_cast<size_t>(to - out.data()));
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
