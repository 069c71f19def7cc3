// UNPACK. Output vector i falls in write cycle g = i mod WL. With CL >= WL
// every output vector takes one input vector and the cycles of each group of
// CL leave CL - WL quadwords untouched; with CL < WL the output is
// contiguous and cycles CL ... WL - 1 are fill vectors that take no input.
#include <algorithm>
#include <array>
#include <cstring>

#include "ee/vif.h"
#include "ee/vif_unpack.h"

namespace vif {
namespace {

// MODE: what an element from the input has added before it is written.
enum Mode : u32 { kModeNone = 0, kModeOffset = 1, kModeDifference = 2 };
// A lane's 2-bit MASK field.
enum LaneSource : u32 { kFromInput = 0, kFromRow = 1, kFromColumn = 2, kLaneProtected = 3 };
constexpr u32 kMaskedCycles = 4;  // cycles past the fourth use the fourth's mask fields and column
constexpr u32 kLanes = 4;
constexpr u32 kWordBits = 32;
constexpr u32 kV45Bits = 16;

struct Format {
  u32 elements;      // per input vector (vn + 1)
  u32 elementBytes;  // 4, 2 or 1; unused for V4-5
  bool v45;          // one 16-bit 5:5:5:1 value per vector
  u32 vectorBits;
};

// vl 3 is 8-bit but for V4-5: those formats read, and consume, bytes like vl 2.
constexpr Format formatOf(Code c) {
  const bool v45 = c.vn() == kV4 && c.vl() == kVl5;
  const u32 elements = c.vn() + 1;
  const u32 bytes = c.vl() == kVl32 ? 4 : c.vl() == kVl16 ? 2 : 1;
  return {elements, bytes, v45, v45 ? kV45Bits : elements * bytes * 8};
}

u32 outputVectors(Code c) { return countOf(c.num(), kNumZero); }

u32 inputVectors(const Vif& v, u32 n) {
  const u32 cl = v.readCycle();
  const u32 wl = v.writeCycle();
  return cl >= wl ? n : (n / wl) * cl + std::min(cl, n % wl);
}

// flg places VIF1's data in the buffer TOPS points at.
u32 firstQuadword(const Vif& v, Code c) { return c.addr() + (c.flg() && v.unit == 1 ? v.tops : 0); }

template <u32 kBytes, bool kUnsigned>
u32 element(const u8* data, size_t index) {
  if constexpr (kBytes == 4) {
    u32 w;
    std::memcpy(&w, data + index * 4, 4);
    return w;
  } else if constexpr (kBytes == 2) {
    u16 h;
    std::memcpy(&h, data + index * 2, 2);
    return kUnsigned ? h : static_cast<u32>(static_cast<s32>(static_cast<s16>(h)));
  } else {
    const u8 b = data[index];
    return kUnsigned ? b : static_cast<u32>(static_cast<s32>(static_cast<s8>(b)));
  }
}

// V4-5: 5 bits each of x, y and z and 1 bit of w, moved to the top of a byte.
void rgba5551(const u8* data, size_t index, u32 (&lanes)[kLanes]) {
  u16 u;
  std::memcpy(&u, data + index * 2, 2);
  lanes[0] = (u & 0x1Fu) << 3;
  lanes[1] = ((u >> 5) & 0x1Fu) << 3;
  lanes[2] = ((u >> 10) & 0x1Fu) << 3;
  lanes[3] = ((u >> 15) & 1u) << 7;
}

// Where the fast kernels write: first, plus CL quadwords per group of WL.
struct Job {
  u8* memory;
  u32 quadwordMask;
  u32 first;
  u32 vectors;
  u32 cl;
  u32 wl;
  const u8* data;
};

// Lane k takes element k mod elements: V1 broadcasts, V2 gives e0 e1 e0 e1,
// V3 writes x, y and z only.
// The job's fields are copied out first: stores through a byte pointer
// could otherwise alias them and force a reload per vector.
template <typename Vector>
inline void forEachDestination(const Job& job, Vector vector) {
  u8* const memory = job.memory;
  const u32 mask = job.quadwordMask;
  const u32 n = job.vectors;
  const u32 cl = job.cl;
  const u32 wl = job.wl;
  u32 block = job.first;
  u32 g = 0;
  for (u32 i = 0; i < n; ++i) {
    vector(i, memory + size_t{(block + g) & mask} * sizeof(u128));
    if (++g == wl) {
      g = 0;
      block += cl;
    }
  }
}

// Lanes are stored one by one: gathered in a stack array first, V3's twelve
// bytes would be read back wider than they were written, which stalls.
template <u32 kElements, u32 kBytes, bool kUnsigned>
void fastKernel(const Job& job) {
  constexpr u32 kStored = kElements == 3 ? 3 : kLanes;
  const u8* const data = job.data;
  forEachDestination(job, [data](u32 i, u8* quadword) {
    u32 e[kElements];
    for (u32 k = 0; k < kElements; ++k) e[k] = element<kBytes, kUnsigned>(data, size_t{i} * kElements + k);
    for (u32 k = 0; k < kStored; ++k) std::memcpy(quadword + k * sizeof(u32), &e[k % kElements], sizeof(u32));
  });
}

void fastV45(const Job& job) {
  const u8* const data = job.data;
  forEachDestination(job, [data](u32 i, u8* quadword) {
    u32 lanes[kLanes];
    rgba5551(data, i, lanes);
    std::memcpy(quadword, lanes, sizeof(lanes));
  });
}

using Kernel = void (*)(const Job&);

template <bool kUnsigned>
constexpr std::array<Kernel, 16> kernelsBySign() {
  // By vn * 4 + vl; the vl 3 slots but V4-5 share the 8-bit kernels.
  return {
      fastKernel<1, 4, kUnsigned>, fastKernel<1, 2, kUnsigned>, fastKernel<1, 1, kUnsigned>, fastKernel<1, 1, kUnsigned>,
      fastKernel<2, 4, kUnsigned>, fastKernel<2, 2, kUnsigned>, fastKernel<2, 1, kUnsigned>, fastKernel<2, 1, kUnsigned>,
      fastKernel<3, 4, kUnsigned>, fastKernel<3, 2, kUnsigned>, fastKernel<3, 1, kUnsigned>, fastKernel<3, 1, kUnsigned>,
      fastKernel<4, 4, kUnsigned>, fastKernel<4, 2, kUnsigned>, fastKernel<4, 1, kUnsigned>, fastV45,
  };
}
constexpr std::array<std::array<Kernel, 16>, 2> kKernels = {kernelsBySign<false>(), kernelsBySign<true>()};

// One input vector's four lanes as the format gives them.
void inputVector(const Format& f, bool usn, const u8* data, u32 j, u32 (&lanes)[kLanes]) {
  if (f.v45) {
    rgba5551(data, j, lanes);
    return;
  }
  for (u32 k = 0; k < kLanes; ++k) {
    const size_t index = size_t{j} * f.elements + k % f.elements;
    switch (f.elementBytes) {
      case 4: lanes[k] = element<4, true>(data, index); break;
      case 2: lanes[k] = usn ? element<2, true>(data, index) : element<2, false>(data, index); break;
      default: lanes[k] = usn ? element<1, true>(data, index) : element<1, false>(data, index); break;
    }
  }
}

// Every rule, lane by lane: the mask field, fill, V3's w lane, the input
// with MODE's row added.
void unpackGeneral(Vif& v, Code c, const u8* data) {
  const Format f = formatOf(c);
  const u32 n = outputVectors(c);
  const u32 cl = v.readCycle();
  const u32 wl = v.writeCycle();
  const u32 quadwordMask = v.dataQuadwords() - 1;
  const u32 first = firstQuadword(v, c);
  u32 j = 0;  // input vectors taken
  for (u32 i = 0; i < n; ++i) {
    const u32 g = i % wl;
    const bool fill = cl < wl && g >= cl;
    const u32 at = (first + (cl < wl ? i : g + cl * (i / wl))) & quadwordMask;
    const u32 cycle = std::min(g, kMaskedCycles - 1);
    u32 input[kLanes] = {};
    if (!fill) inputVector(f, c.usn(), data, j, input);
    u8* quadword = v.dataMemory + size_t{at} * sizeof(u128);
    for (u32 k = 0; k < kLanes; ++k) {
      const u32 source = c.masked() ? (v.mask >> (2 * (kLanes * cycle + k))) & 3 : kFromInput;
      u32 value;
      if (source == kFromRow) {
        value = v.row[k];
      } else if (source == kFromColumn) {
        value = v.col[cycle];
      } else if (source == kLaneProtected) {
        continue;
      } else if (fill) {
        value = v.row[k];
      } else if (f.elements == 3 && k == 3) {
        continue;  // V3 leaves w as it was
      } else {
        value = input[k];
        if (v.mode == kModeOffset) {
          value += v.row[k];
        } else if (v.mode == kModeDifference) {
          value += v.row[k];
          v.row[k] = value;
        }
      }
      std::memcpy(quadword + k * sizeof(u32), &value, sizeof(value));
    }
    if (!fill) ++j;
  }
  v.qwords += n;
}

}  // namespace

size_t unpackWords(const Vif& unit, Code code) {
  const u64 bits = u64{inputVectors(unit, outputVectors(code))} * formatOf(code).vectorBits;
  return static_cast<size_t>((bits + kWordBits - 1) / kWordBits);
}

bool unpackIsFast(const Vif& unit, Code code) {
  return !code.masked() && unit.mode == kModeNone && unit.readCycle() >= unit.writeCycle();
}

void unpack(Vif& unit, Code code, const u8* data) {
  if (!unpackIsFast(unit, code)) {
    unpackGeneral(unit, code, data);
    return;
  }
  const u32 n = outputVectors(code);
  const Job job{unit.dataMemory, unit.dataQuadwords() - 1, firstQuadword(unit, code), n,
                unit.readCycle(),  unit.writeCycle(),      data};
  kKernels[code.usn() ? 1 : 0][code.vn() * 4 + code.vl()](job);
  unit.qwords += n;
}

}  // namespace vif
