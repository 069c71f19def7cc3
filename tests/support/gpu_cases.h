#pragma once
// Random pixels of GS memory for the tests of the shader library: every
// format, bases up to the end of memory (so that addresses wrap at 4 MiB),
// widths 0 and 1 often (the 8- and 4-bit layouts halve them), coordinates in
// and past the 2048 x 2048 GS space.
#include <random>
#include <vector>

#include "common/types.h"
#include "gs/gs_psm.h"

namespace testing_support {

inline constexpr u32 kAllPsms[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8, kPsmT4, kPsmT8h,
                                   kPsmT4hl, kPsmT4hh, kPsmZ32,  kPsmZ24,   kPsmZ16,  kPsmZ16s};

struct PixelCase {
  u32 psm, bp, bw, x, y;
};

inline PixelCase randomPixelCase(std::mt19937& rng, u32 psm) {
  auto below = [&](u32 n) { return static_cast<u32>(rng() % n); };
  PixelCase c{psm, below(16384), below(64), below(2048), below(2048)};
  switch (below(8)) {
    case 0: c.bw = below(2); break;                        // no pages per row for PSMT8/PSMT4
    case 1: c.bp = 16384 - 1 - below(64); break;           // at the end of memory
    case 2: c.bp = below(65536); break;                    // the whole 16 bits
    case 3: c.x = below(65536), c.y = below(65536); break;  // far outside
    default: break;
  }
  return c;
}

// count cases of one format.
inline std::vector<PixelCase> randomPixelCasesOf(u32 psm, size_t count, u32 seed = 1) {
  std::mt19937 rng(seed * 131 + psm);
  std::vector<PixelCase> cases;
  for (size_t i = 0; i < count; ++i) cases.push_back(randomPixelCase(rng, psm));
  return cases;
}

// count cases, the formats in turn.
inline std::vector<PixelCase> randomPixelCases(u32 seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<PixelCase> cases;
  for (size_t i = 0; i < count; ++i) cases.push_back(randomPixelCase(rng, kAllPsms[i % std::size(kAllPsms)]));
  return cases;
}

}  // namespace testing_support
