/*
 * Shrinks a square float image by an integer factor: each covered source pixel is added into its
 * block's output pixel, and every sum is then divided by the block's area.
 */
#include "extras/icon_image.h"

IconImage boxDownscale(const IconImage& source, int factor) {
  // A factor of 0 or below gives a 0-side image, so both loops do nothing.
  IconImage out(factor > 0 ? source.size / factor : 0);
  const int covered = out.size * factor;
  for (int y = 0; y < covered; ++y) {
    IconPixel* row = &out.at(0, y / factor);
    for (int x = 0; x < covered; ++x) {
      const IconPixel& p = source.at(x, y);
      IconPixel& sum = row[x / factor];
      sum.r += p.r;
      sum.g += p.g;
      sum.b += p.b;
      sum.a += p.a;
    }
  }
  const float area = float(factor) * float(factor);
  for (IconPixel& p : out.pixels) {
    p.r /= area;
    p.g /= area;
    p.b /= area;
    p.a /= area;
  }
  return out;
}
