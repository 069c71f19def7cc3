#pragma once
// The covered span of each row of a triangle: pixels sampled at their
// top-left corners against three edge functions in 64-bit integers on the
// 12.4 positions, the top-left rule deciding the pixels that lie exactly on
// an edge. Two exact ways to find the spans, both without a division per row:
// a box of at most 8 columns tests its columns at once, a wider one steps each
// edge's crossing from row to row.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "gs/gs_primitive.h"

namespace triangle_spans {

inline constexpr s64 kSubpixels = 16;

// E(X, Y) = a X + b Y + c, positive inside; a pixel passes when E >= bias,
// bias 0 for an edge that owns its own points (top and left edges), else 1.
struct Edge {
  s64 a, b, c, bias;

  // From P to Q of a triangle whose doubled signed area has the given sign.
  static Edge make(const GsVertex& p, const GsVertex& q, bool positiveArea) {
    const s64 sign = positiveArea ? -1 : 1;
    const s64 dy = s64{q.y} - p.y, dx = s64{q.x} - p.x;
    Edge e;
    e.a = sign * dy;
    e.b = -sign * dx;
    e.c = -(e.a * p.x + e.b * p.y);
    const bool owns = positiveArea ? (q.y < p.y || (q.y == p.y && q.x > p.x)) : (q.y > p.y || (q.y == p.y && q.x < p.x));
    e.bias = owns ? 0 : 1;
    return e;
  }

  // E(16 col, 16 row) - bias: the pixel passes when it is at least 0.
  s64 margin(s64 col, s64 row) const { return a * kSubpixels * col + b * kSubpixels * row + c - bias; }
};

// Rows and columns a triangle may cover, inclusive: its bounding box inside
// the scissor rectangle and the band.
struct Box {
  int rowFirst, rowLast, colFirst, colLast;

  int columns() const { return colLast - colFirst + 1; }
  int rows() const { return rowLast - rowFirst + 1; }
};

// A box of at most 8 columns: each edge's margins at the box's columns in the
// eight 32-bit lanes of a vector, stepped by 16 b per row. Used only when
// every margin inside the box fits in 32 bits.
class NarrowSpans {
 public:
  static constexpr int kColumns = 8;

  static bool fits(const Edge (&edges)[3], const Box& box) {
    if (box.columns() > kColumns) return false;
    for (const Edge& e : edges) {
      // The margin is linear: its largest magnitude in the box lies at a corner.
      const s64 reach = std::abs(e.margin(box.colFirst, box.rowFirst)) +
                        kSubpixels * (std::abs(e.a) * (box.columns() - 1) + std::abs(e.b) * (box.rows() - 1));
      if (reach > std::numeric_limits<s32>::max()) return false;
    }
    return true;
  }

  NarrowSpans(const Edge (&edges)[3], const Box& box)
      : row_(box.rowFirst), rowLast_(box.rowLast), colFirst_(box.colFirst),
        boxColumns_((1u << box.columns()) - 1) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int k = 0; k < 3; ++k) {
      const Edge& e = edges[k];
      // Lanes past the box may wrap around; their bits are masked off.
      const __m256i across = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<s32>(kSubpixels * e.a)));
      margins_[k] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(e.margin(box.colFirst, box.rowFirst))), across);
      down_[k] = _mm256_set1_epi32(static_cast<s32>(kSubpixels * e.b));
    }
  }

  // The next row with a covered span, false when there is none. A row's
  // covered columns are one run: the triangle is convex.
  bool next(int& row, int& first, int& last) {
    const __m256i below = _mm256_set1_epi32(-1);
    while (row_ <= rowLast_) {
      const __m256i pass = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(margins_[0], below), _mm256_cmpgt_epi32(margins_[1], below)),
          _mm256_cmpgt_epi32(margins_[2], below));
      const u32 covered = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(pass))) & boxColumns_;
      for (int k = 0; k < 3; ++k) margins_[k] = _mm256_add_epi32(margins_[k], down_[k]);
      row = row_++;
      if (covered != 0) {
        first = colFirst_ + std::countr_zero(covered);
        last = colFirst_ + std::bit_width(covered) - 1;
        return true;
      }
    }
    return false;
  }

 private:
  __m256i margins_[3], down_[3];
  int row_, rowLast_, colFirst_;
  u32 boxColumns_;
};

// floor(n / d) and the remainder n - d floor(n / d), for d > 0.
struct FloorQuotient {
  s64 quotient, remainder;

  static FloorQuotient of(s64 n, s64 d) {
    FloorQuotient f{n / d, n % d};
    if (f.remainder < 0) {
      f.remainder += d;
      --f.quotient;
    }
    return f;
  }
};

// The column bound one slanted or vertical edge (a != 0) sets on each row.
// Pixel (col, row) passes when 16 a col + m >= 0, m = E(0, 16 row) - bias:
// for a > 0 that is col >= -floor(m / 16a), for a < 0 col <= floor(m / 16|a|).
// m grows by 16 b per row, so the floor steps by a quotient and a carried
// remainder.
struct EdgeBound {
  s64 floor, remainder, divisor, stepQuotient, stepRemainder;

  static EdgeBound make(const Edge& e, int row, bool stepsRows) {
    EdgeBound bound;
    bound.divisor = kSubpixels * std::abs(e.a);
    const FloorQuotient at = FloorQuotient::of(e.margin(0, row), bound.divisor);
    bound.floor = at.quotient;
    bound.remainder = at.remainder;
    const FloorQuotient step = stepsRows ? FloorQuotient::of(kSubpixels * e.b, bound.divisor) : FloorQuotient{0, 0};
    bound.stepQuotient = step.quotient;
    bound.stepRemainder = step.remainder;
    return bound;
  }
  // A bound that never moves: floor for every row.
  static EdgeBound fixed(s64 floor) { return {floor, 0, 1, 0, 0}; }

  void nextRow() {
    floor += stepQuotient;
    remainder += stepRemainder;
    if (remainder >= divisor) {
      remainder -= divisor;
      ++floor;
    }
  }
};

// Any box: the first and last column of each row in closed form from the
// edges' bounds. A horizontal edge (a = 0) lies at the top or the bottom of
// the triangle's bounding box, whose rows already apply it: a top edge owns
// its row ((min y + 15) >> 4), a bottom edge does not ((max y - 1) >> 4).
// Every other edge bounds a row from the left (a > 0) or the right (a < 0); a
// triangle has one or two on each side, and a side with one gets the box's
// own bound in place of the second.
class SteppedSpans {
 public:
  SteppedSpans(const Edge (&edges)[3], const Box& box)
      : row_(box.rowFirst), rowLast_(box.rowLast), colFirst_(box.colFirst), colLast_(box.colLast) {
    const bool stepsRows = box.rowLast > box.rowFirst;
    int lefts = 0, rights = 0;
    for (const Edge& e : edges) {
      if (e.a > 0) left_[lefts++] = EdgeBound::make(e, box.rowFirst, stepsRows);
      if (e.a < 0) right_[rights++] = EdgeBound::make(e, box.rowFirst, stepsRows);
    }
    if (lefts < 2) left_[1] = EdgeBound::fixed(-s64{box.colFirst});
    if (rights < 2) right_[1] = EdgeBound::fixed(box.colLast);
  }

  // The next row with a covered span, false when there is none.
  bool next(int& row, int& first, int& last) {
    while (row_ <= rowLast_) {
      // A left bound is -floor, a right bound floor.
      const s64 from = std::max({s64{colFirst_}, -left_[0].floor, -left_[1].floor});
      const s64 to = std::min({s64{colLast_}, right_[0].floor, right_[1].floor});
      for (EdgeBound& bound : left_) bound.nextRow();
      for (EdgeBound& bound : right_) bound.nextRow();
      row = row_++;
      if (from <= to) {
        first = static_cast<int>(from);
        last = static_cast<int>(to);
        return true;
      }
    }
    return false;
  }

 private:
  EdgeBound left_[2], right_[2];
  int row_, rowLast_, colFirst_, colLast_;
};

}  // namespace triangle_spans
