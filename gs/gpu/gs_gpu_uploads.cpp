/*
 * Transfer arithmetic: a fingerprint of an upload's words, the hash that keys upload records by
 * base, the split of a wrapped rectangle into pieces, how many pixels an upload's data holds, its
 * whole rows, and the group layout of a dispatch. Each function stands alone.
 */
#include "gs/gpu/gs_gpu_uploads.h"

#include <algorithm>

#include "common/fnv1a.h"

namespace {

constexpr u64 kLaneFactor = 0x9E3779B97F4A7C15ull;
constexpr u64 kLaneStart[] = {1, 2, 3, 4};
constexpr u64 kLaneWeights[] = {29'791, 961, 31, 1};  // h, b, c, a: powers of 31


}  // namespace

u64 uploadContentHash(std::span<const u64> words) {
  u64 lanes[4] = {kLaneStart[0], kLaneStart[1], kLaneStart[2], kLaneStart[3]};  // h, b, c, a
  // Words past the last group of four all fold into lane 0; 6 words give whole = 4, with words 4
  // and 5 in lane 0. The word count is added to the result as well.
  const size_t whole = words.size() / 4 * 4;
  for (size_t i = 0; i < whole; i += 4)
    for (size_t lane = 0; lane < 4; ++lane) lanes[lane] = (lanes[lane] ^ words[i + lane]) * kLaneFactor;
  for (size_t i = whole; i < words.size(); ++i) lanes[0] = (lanes[0] ^ words[i]) * kLaneFactor;
  return lanes[1] * kLaneWeights[1] + lanes[0] * kLaneWeights[0] + lanes[2] * kLaneWeights[2] + words.size() +
         lanes[3] * kLaneWeights[3];
}

// Bytes are taken low byte first by shifts, so the hash does not depend on the host's byte order.
size_t GsGpuUploadRecords::BaseHash::operator()(u32 base) const {
  const u8 bytes[] = {static_cast<u8>(base), static_cast<u8>(base >> 8), static_cast<u8>(base >> 16),
                      static_cast<u8>(base >> 24)};
  return static_cast<size_t>(fnv1a64(bytes, sizeof bytes));
}

int transferPieces(u32 x, u32 y, u32 w, u32 h, GsGpuRect (&out)[4]) {
  constexpr u32 kSpace = 2048;
  if (w == 0 || h == 0) return 0;
  x %= kSpace;
  y %= kSpace;
  w = std::min(w, kSpace);
  h = std::min(h, kSpace);
  // Columns and rows before the wrap, and after it.
  const u32 xs[2][2] = {{x, std::min(x + w, kSpace) - 1}, {0, x + w > kSpace ? x + w - kSpace - 1 : 0}};
  const u32 ys[2][2] = {{y, std::min(y + h, kSpace) - 1}, {0, y + h > kSpace ? y + h - kSpace - 1 : 0}};
  const int columnParts = x + w > kSpace ? 2 : 1;
  const int rowParts = y + h > kSpace ? 2 : 1;
  int n = 0;
  for (int r = 0; r < rowParts; ++r)
    for (int c = 0; c < columnParts; ++c) out[n++] = {xs[c][0], ys[r][0], xs[c][1], ys[r][1]};
  return n;
}

u64 uploadPixelCount(u64 words, u32 bitsPerPixel, u32 rrw, u32 rrh) {
  if (bitsPerPixel == 0) return 0;
  // 3 words at 32 bits hold 6 pixels; with a 4 x 2 rectangle the count is 6.
  return std::min(words * 64 / bitsPerPixel, u64{rrw} * rrh);
}

bool uploadFullRows(u32 x, u32 y, u32 rrw, u64 count, GsGpuRect& rows) {
  if (rrw == 0) return false;
  // count = 10, rrw = 4 gives full = 2: rows y and y + 1, and the two pixels of the third row are
  // left out.
  const u64 full = count / rrw;
  if (full == 0) return false;
  rows = {x, y, x + rrw - 1, static_cast<u32>(y + full - 1)};
  return true;
}

GsGpuTransferGroups GsGpuTransferGroups::of(u64 count) {
  // count = 70,000 needs 1,094 groups, laid out as 1,024 by 2.
  const u64 groups = (count + kGroupSize - 1) / kGroupSize;
  if (groups == 0) return {};
  return {static_cast<u32>(std::min<u64>(groups, kGroupsPerRow)),
          static_cast<u32>((groups + kGroupsPerRow - 1) / kGroupsPerRow)};
}
