#pragma once
// Pieces of the lower operations that the fast handlers, the generic
// evaluator and vuLowerCommon share, so each operation is written once.
// Integer registers vi[1] to vi[15] hold 16-bit values; a write to vi[0] is
// dropped. Data memory is addressed in quadwords that wrap at its size.
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace vulower {

inline constexpr uint32_t kViMask = 0xFFFF;  // vi[1] to vi[15] are 16 bits wide
inline constexpr uint32_t kQuadword = 16;

inline void setVi(uint32_t* vi, uint32_t index, uint32_t value) {
  if (index != 0) vi[index] = value & kViMask;
}

// vi as the signed 16-bit value the branches compare, and its 32-bit
// sign extension as MFIR writes it.
inline int32_t signedVi(uint32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
inline uint32_t extendedVi(uint32_t value) { return static_cast<uint32_t>(signedVi(value)); }

// Data memory of a power-of-two number of quadwords.
class DataMemory {
public:
  DataMemory(uint8_t* bytes, uint32_t qwords) : bytes_(bytes), mask_(qwords - 1) {
    assert(std::has_single_bit(qwords));
  }

  uint8_t* at(uint32_t address) const { return bytes_ + (address & mask_) * kQuadword; }

  u128 load(uint32_t address) const {
    u128 q;
    std::memcpy(&q, at(address), kQuadword);
    return q;
  }
  // Writes the dest lanes of `value` into the quadword at `address`.
  void store(uint32_t address, const u128& value, uint32_t dest) const {
    u128 q = load(address);
    vuops::storeLanes(q, vuops::words(value), dest);
    std::memcpy(at(address), &q, kQuadword);
  }

private:
  uint8_t* bytes_;
  uint32_t mask_;
};

// The lane ILW and ILWR read: the first of x, y, z, w that dest selects, w
// when it selects none.
inline uint32_t firstDestLane(uint32_t dest) {
  for (uint32_t lane = 0; lane < 3; ++lane) {
    if (dest & (8u >> lane)) return lane;
  }
  return 3;
}

// The dest lanes of `to` = data[address].
inline void loadQuadword(u128& to, const DataMemory& data, uint32_t dest, uint32_t address) {
  vuops::storeLanes(to, vuops::words(data.load(address)), dest);
}
// vf[ft] dest lanes = data[address]; the decoder or the caller has excluded vf0.
inline void loadQuadword(const VuRegs& r, const DataMemory& data, uint32_t ft, uint32_t dest, uint32_t address) {
  loadQuadword(r.vf[ft], data, dest, address);
}

// One 32-bit value in every lane.
inline u128 splat(uint32_t value) { return vuops::toU128(_mm_set1_epi32(static_cast<int>(value))); }

// The dest lanes of a register set to one 32-bit value.
inline void fillLanes(u128& to, uint32_t value, uint32_t dest) {
  vuops::storeLanes(to, _mm_set1_epi32(static_cast<int>(value)), dest);
}

// The float bits of a result with +-infinity clamped to the largest finite
// float of its sign; NaNs pass.
inline uint32_t clampedBits(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return (bits & 0x7FFFFFFF) == 0x7F800000 ? bits - 1 : bits;
}

// The divider's a / b as float bits: an infinite quotient becomes the largest
// finite float of its sign, and a divisor of +-0.0 gives the largest finite
// float with the sign of a xor b (so 0 / 0 does too). A NaN divisor is no zero.
inline uint32_t divide(uint32_t a, uint32_t b) {
  constexpr uint32_t kSign = 0x80000000;
  constexpr uint32_t kLargest = 0x7F7FFFFF;
  if ((b & ~kSign) == 0) return ((a ^ b) & kSign) | kLargest;
  return clampedBits(std::bit_cast<float>(a) / std::bit_cast<float>(b));
}

}  // namespace vulower
