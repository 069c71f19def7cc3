// The IPU's inverse DCT: separable, in double precision, each output summed
// in increasing frequency from 0.0, so that the result is the same on every
// machine. Rows of zeros are skipped and eight outputs are summed side by
// side, which changes no bit: a zero coefficient adds only zeros to sums
// that start at +0.0 and so never become -0.0.
#include <algorithm>
#include <cmath>

#include "ee/idct_basis.h"
#include "ee/ipu.h"

namespace {

constexpr int kSide = 8;
constexpr s32 kSampleMin = -256;
constexpr s32 kSampleMax = 255;

// Half away from zero, then clamped.
s16 roundSample(double t) {
  const double r = t >= 0 ? std::trunc(t + 0.5) : -std::trunc(0.5 - t);
  return static_cast<s16>(std::clamp<double>(r, kSampleMin, kSampleMax));
}

}  // namespace

Ipu::Block Ipu::idct(const Block& f) {
  const std::array<double, 64>& c = mpeg::kIdctBasis;
  // Rows: T[r][x] = sum over u of F[r][u] C[u][x].
  double t[kSide][kSide];
  bool rowUsed[kSide];
  for (int r = 0; r < kSide; ++r) {
    const s16* row = &f[static_cast<size_t>(r * kSide)];
    rowUsed[r] = std::any_of(row, row + kSide, [](s16 v) { return v != 0; });
    if (!rowUsed[r]) continue;
    double acc[kSide] = {};
    for (int u = 0; u < kSide; ++u) {
      if (row[u] == 0) continue;  // adds only zeros
      const double value = row[u];
      for (int x = 0; x < kSide; ++x) acc[x] += value * c[u * kSide + x];
    }
    for (int x = 0; x < kSide; ++x) t[r][x] = acc[x];
  }
  // Columns: out[y][x] = sum over v of T[v][x] C[v][y].
  Block out;
  for (int y = 0; y < kSide; ++y) {
    double acc[kSide] = {};
    for (int v = 0; v < kSide; ++v) {
      if (!rowUsed[v]) continue;
      const double weight = c[v * kSide + y];
      for (int x = 0; x < kSide; ++x) acc[x] += t[v][x] * weight;
    }
    for (int x = 0; x < kSide; ++x) out[y * kSide + x] = roundSample(acc[x]);
  }
  return out;
}
