// The lower special operations that micro mode and the COP2 macro
// instructions share (vuLowerCommon). The rounding is the caller's: toward zero while a micro program
// runs, to nearest in macro mode.
#include <bit>
#include <cmath>

#include "ee/vu_lower.h"
#include "ee/vu_lower_ops.h"

namespace {

using vu::LowerWord;
using vulower::DataMemory;
using vulower::setVi;
namespace special = vu::lowerspecial;

// The random register R: a 23-bit shift register kept as the mantissa of a
// float in [1, 2), whose exponent bits always read 0x3F800000.
constexpr uint32_t kRandomMantissa = 0x7FFFFF;
constexpr uint32_t kRandomExponent = 0x3F800000;
constexpr int kRandomTapHigh = 22;  // feeds back into bit 0 with bit 4
constexpr int kRandomTapLow = 4;

uint32_t randomSeed(uint32_t bits) { return (bits & kRandomMantissa) | kRandomExponent; }

uint32_t randomNext(uint32_t r) {
  const uint32_t shifted = (((r >> kRandomTapHigh) & 1) ^ (r << 1)) & kRandomMantissa;
  return (shifted ^ ((r >> kRandomTapLow) & 1)) | kRandomExponent;
}

float laneOf(const u128& v, uint32_t lane) { return v.f[lane & 3]; }

uint32_t sqrtBits(float value) { return std::bit_cast<uint32_t>(std::sqrt(std::fabs(value))); }

// LQI, LQD: the index register is; LQD steps back before the load, LQI on after it.
void loadIndexed(const VuRegs& r, const DataMemory& data, LowerWord w, int32_t before, int32_t after) {
  const uint32_t is = w.is();
  setVi(r.vi, is, r.vi[is] + static_cast<uint32_t>(before));
  if (w.ft() != 0) vulower::loadQuadword(r, data, w.ft(), w.dest(), r.vi[is]);
  setVi(r.vi, is, r.vi[is] + static_cast<uint32_t>(after));
}

// SQI, SQD: the index register is it; vf0 may be stored.
void storeIndexed(const VuRegs& r, const DataMemory& data, LowerWord w, int32_t before, int32_t after) {
  const uint32_t it = w.it();
  setVi(r.vi, it, r.vi[it] + static_cast<uint32_t>(before));
  data.store(r.vi[it], r.vf[w.fs()], w.dest());
  setVi(r.vi, it, r.vi[it] + static_cast<uint32_t>(after));
}

}  // namespace

bool vuLowerCommon(VuRegs regs, uint32_t lo, uint8_t* data, uint32_t qwords, uint32_t* result) {
  const LowerWord w{lo};
  const DataMemory memory(data, qwords);
  const u128& fs = regs.vf[w.fs()];
  uint32_t* vi = regs.vi;
  switch (w.index()) {
    case special::kMove:
      if (w.ft() != 0) vuops::storeLanes(regs.vf[w.ft()], vuops::words(fs), w.dest());
      return true;
    case special::kMr32:
      if (w.ft() != 0) {
        // fs = ft rotates in place: the shuffle reads every lane first.
        const __m128i rotated = _mm_shuffle_epi32(vuops::words(fs), _MM_SHUFFLE(0, 3, 2, 1));
        vuops::storeLanes(regs.vf[w.ft()], rotated, w.dest());
      }
      return true;
    case special::kLqi: loadIndexed(regs, memory, w, 0, 1); return true;
    case special::kLqd: loadIndexed(regs, memory, w, -1, 0); return true;
    case special::kSqi: storeIndexed(regs, memory, w, 0, 1); return true;
    case special::kSqd: storeIndexed(regs, memory, w, -1, 0); return true;
    case special::kDiv:
      *result = vulower::divide(fs.uw[w.fsf()], regs.vf[w.ft()].uw[w.ftf()]);
      return true;
    case special::kSqrt:
      *result = sqrtBits(laneOf(regs.vf[w.ft()], w.ftf()));
      return true;
    case special::kRsqrt:
      *result = vulower::divide(fs.uw[w.fsf()], sqrtBits(laneOf(regs.vf[w.ft()], w.ftf())));
      return true;
    case special::kMtir: setVi(vi, w.it(), fs.uw[w.fsf()]); return true;
    case special::kMfir:
      if (w.ft() != 0) vulower::fillLanes(regs.vf[w.ft()], vulower::extendedVi(vi[w.is()]), w.dest());
      return true;
    case special::kIlwr:
      setVi(vi, w.it(), memory.load(vi[w.is()]).uw[vulower::firstDestLane(w.dest())]);
      return true;
    case special::kIswr:
      memory.store(vi[w.is()], vulower::splat(vi[w.it()] & vulower::kViMask), w.dest());
      return true;
    case special::kRnext:
      vi[vu::kViR] = randomNext(vi[vu::kViR]);
      [[fallthrough]];
    case special::kRget:
      if (w.ft() != 0) vulower::fillLanes(regs.vf[w.ft()], vi[vu::kViR], w.dest());
      return true;
    case special::kRinit: vi[vu::kViR] = randomSeed(fs.uw[w.fsf()]); return true;
    case special::kRxor: vi[vu::kViR] = randomSeed(fs.uw[w.fsf()] ^ vi[vu::kViR]); return true;
  }
  return false;
}
