#pragma once
// Random VU1 micro programs from fixed seeds, for the differential tests of
// compiled VU blocks: every upper family in every dest mask, loads and
// stores, integer and flag operations, the divider with WAITQ, the
// elementary functions with WAITP, MFP, XGKICK, the I bit, pairs whose upper
// and lower halves share a register; arranged as straight runs, counted
// loops (IBNE), forward branches and BAL/JR calls, ending with an end bit.
// Some programs read the flags often and set them rarely, so that no flag
// result goes unused; some hold a straight run longer than 64 pairs.
//
// Also the states they start from: registers and data memory full of
// +-0, denormals, 0x7F7FFFFF, infinities, NaNs and ordinary numbers, with Q
// and P results sometimes still pending.
//
// Header-only and free of test frameworks: the generator of the compiled
// blocks and the tests both build the programs from it.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace vu_random {

inline constexpr uint32_t kPrograms = 15;
inline constexpr uint32_t kStates = 6;  // starting states per program

// A fixed pseudo-random sequence (SplitMix64).
class Random {
public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(uint64_t{next()} * n >> 32); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  int32_t between(int32_t low, int32_t high) { return low + static_cast<int32_t>(below(static_cast<uint32_t>(high - low + 1))); }

private:
  uint64_t state_;
};

// Float bit patterns the arithmetic treats specially, and ordinary numbers.
inline uint32_t floatPattern(Random& r) {
  static constexpr uint32_t kSpecial[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00400000,
                                          0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000,
                                          0xFFC00001, 0x7F800001, 0x3F800000, 0xBF800000, 0x4B000000};
  if (r.chance(30)) return kSpecial[r.below(std::size(kSpecial))];
  // Sign, a moderate exponent and any mantissa.
  const uint32_t exponent = 100 + r.below(54);
  return (r.next() & 0x80000000u) | exponent << 23 | (r.next() & 0x7FFFFF);
}

namespace detail {

using namespace vuasm;

// Integer registers the random operations write; vi10 counts loops and
// vi15 holds the return address of calls.
inline constexpr uint32_t kLoopCounter = 10;
inline constexpr uint32_t kLink = 15;
inline uint32_t writable(Random& r) { return 1 + r.below(9); }
inline uint32_t anyVi(Random& r) { return r.below(16); }
inline uint32_t anyVf(Random& r) { return r.below(16); }
inline uint32_t dest(Random& r) { return r.below(16); }  // 0 included: no lane
inline Lane lane(Random& r) { return static_cast<Lane>(r.below(4)); }

// How a program leans: ordinary, or reading the flags often and setting them rarely.
struct Style {
  bool watchesFlags = false;
};

inline uint32_t upperOperation(Random& r, const Style& style) {
  // Operations that leave the flags alone: MAX, MINI, ITOF, FTOI, ABS, CLIP, NOP.
  if (style.watchesFlags && r.chance(75)) {
    switch (r.below(8)) {
      case 0: return upper::maxbc(lane(r), dest(r), anyVf(r), anyVf(r), anyVf(r));
      case 1: return upper::mini(dest(r), anyVf(r), anyVf(r), anyVf(r));
      case 2: return upper::maxi(dest(r), anyVf(r), anyVf(r));
      case 3: return upper::itof(static_cast<int>(std::array{0, 4, 12, 15}[r.below(4)]), dest(r), anyVf(r), anyVf(r));
      case 4: return upper::ftoi(static_cast<int>(std::array{0, 4, 12, 15}[r.below(4)]), dest(r), anyVf(r), anyVf(r));
      case 5: return upper::abs(dest(r), anyVf(r), anyVf(r));
      case 6: return upper::clipw(anyVf(r), anyVf(r));
      default: return upper::nop();
    }
  }
  const uint32_t d = dest(r), fd = anyVf(r), fs = anyVf(r), ft = anyVf(r);
  switch (r.below(12)) {
    case 0:
    case 1: return upper::byFunct(r.below(0x1C), d, fd, fs, ft);  // broadcast forms, MAX and MINI included
    case 2: return upper::byFunct(0x1C + r.below(0x0C), d, fd, fs, 0);  // Q and I sources
    case 3:
    case 4: return upper::byFunct(0x28 + r.below(8), d, fd, fs, ft);  // vf[ft], OPMSUB and MINI included
    case 5: return upper::special(r.below(0x10), d, fs, ft);  // accumulator broadcast forms
    case 6: return upper::special(0x18 + r.below(4), d, fs, ft);
    case 7: {
      static constexpr uint32_t kAccumulator[] = {0x1C, 0x1E, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                  0x26, 0x27, 0x28, 0x29, 0x2A, 0x2C, 0x2D, 0x2E};
      return upper::special(kAccumulator[r.below(std::size(kAccumulator))], d, fs, ft);  // OPMULA included
    }
    case 8: return upper::special(0x10 + r.below(8), d, fs, ft);  // ITOF, FTOI
    case 9: return r.chance(50) ? upper::abs(d, ft, fs) : upper::clipw(fs, ft);
    case 10: return upper::nop();
    default: return upper::byFunct(r.below(0x30), d, fd, fs, ft);  // any defined funct
  }
}

inline uint32_t flagReader(Random& r) {
  switch (r.below(8)) {
    case 0: return lower::fsand(writable(r), r.below(0x1000));
    case 1: return lower::fseq(writable(r), r.below(0x1000));
    case 2: return lower::fsor(writable(r), r.below(0x1000));
    case 3: return lower::fmand(writable(r), anyVi(r));
    case 4: return lower::fmeq(writable(r), anyVi(r));
    case 5: return lower::fmor(writable(r), anyVi(r));
    case 6: return lower::fcand(r.below(0x1000000));
    default: return lower::fcget(writable(r));
  }
}

// Any lower operation but a branch.
inline uint32_t lowerOperation(Random& r, const Style& style) {
  if (style.watchesFlags && r.chance(60)) return flagReader(r);
  const uint32_t d = dest(r);
  switch (r.below(30)) {
    case 0:
    case 1: return lower::lq(d, anyVf(r), r.between(-64, 64), anyVi(r));
    case 2:
    case 3: return lower::sq(d, anyVf(r), r.between(-64, 64), anyVi(r));
    case 4: return lower::lqi(d, anyVf(r), writable(r));
    case 5: return lower::sqi(d, anyVf(r), writable(r));
    case 6: return r.chance(50) ? lower::lqd(d, anyVf(r), writable(r)) : lower::sqd(d, anyVf(r), writable(r));
    case 7: return r.chance(50) ? lower::ilw(d | 1, writable(r), r.between(-32, 32), anyVi(r))
                                : lower::isw(d, anyVi(r), r.between(-32, 32), anyVi(r));
    case 8: return r.chance(50) ? lower::ilwr(kX, writable(r), anyVi(r)) : lower::iswr(d, anyVi(r), anyVi(r));
    case 9: return lower::iaddiu(writable(r), anyVi(r), r.below(0x8000));
    case 10: return lower::isubiu(writable(r), anyVi(r), r.below(0x8000));
    case 11: {
      const uint32_t id = writable(r), is = anyVi(r), it = anyVi(r);
      switch (r.below(5)) {
        case 0: return lower::iadd(id, is, it);
        case 1: return lower::isub(id, is, it);
        case 2: return lower::iaddi(id, is, r.between(-16, 15));
        case 3: return lower::iand(id, is, it);
        default: return lower::ior(id, is, it);
      }
    }
    case 12: return lower::move(d, anyVf(r), anyVf(r));
    case 13: return lower::mr32(d, anyVf(r), anyVf(r));
    case 14: return lower::mfir(d, anyVf(r), anyVi(r));
    case 15: return lower::mtir(writable(r), anyVf(r), lane(r));
    case 16: return lower::mfp(d, anyVf(r));
    case 17: return lower::div(anyVf(r), lane(r), anyVf(r), lane(r));
    case 18: return r.chance(50) ? lower::sqrt(anyVf(r), lane(r)) : lower::rsqrt(anyVf(r), lane(r), anyVf(r), lane(r));
    case 19: return lower::waitq();
    case 20: {
      static constexpr uint32_t kWhole[] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76};
      static constexpr uint32_t kLane[] = {0x78, 0x79, 0x7A, 0x7C, 0x7D, 0x7E};
      if (r.chance(40)) return lower::special(kWhole[r.below(std::size(kWhole))], 0, 0, anyVf(r));
      return lower::special(kLane[r.below(std::size(kLane))], 0, 0, anyVf(r)) | (lane(r) << 21);
    }
    case 21: return lower::waitp();
    case 22:
    case 23: return flagReader(r);
    case 24: return r.chance(50) ? lower::fsset(r.below(0x1000)) : lower::fcset(r.below(0x1000000));
    case 25: return lower::xgkick(anyVi(r));
    case 26: return r.chance(50) ? lower::xtop(writable(r)) : lower::xitop(writable(r));
    case 27: {
      switch (r.below(4)) {
        case 0: return lower::rnext(d, anyVf(r));
        case 1: return lower::rget(d, anyVf(r));
        case 2: return lower::rinit(anyVf(r), lane(r));
        default: return lower::rxor(anyVf(r), lane(r));
      }
    }
    default: return lower::nop();
  }
}

inline Pair randomPair(Random& r, const Style& style) {
  if (r.chance(8)) return iPair(upperOperation(r, style), floatPattern(r));
  // The upper half writes a register the lower half reads or writes.
  if (r.chance(10)) {
    const uint32_t shared = 1 + r.below(15);
    const uint32_t u = upper::add(kXyzw, shared, anyVf(r), anyVf(r));
    switch (r.below(3)) {
      case 0: return pair(u, lower::sq(kXyzw, shared, r.between(-8, 8), anyVi(r)));
      case 1: return pair(u, lower::lq(dest(r), shared, r.between(-8, 8), anyVi(r)));
      default: return pair(u, lower::move(kXyzw, anyVf(r), shared));
    }
  }
  return pair(upperOperation(r, style), lowerOperation(r, style));
}

// Appends pairs, and the subroutines called with BAL, placed after the end.
class Builder {
public:
  Builder(Random& r, Style style) : r_(r), style_(style) {}

  void add(Pair p) { main_.push_back(p); }
  void addRandom(int count) {
    for (int i = 0; i < count; ++i) add(randomPair());
  }
  Pair randomPair() { return detail::randomPair(r_, style_); }
  // A branch with its delay slot.
  void branch(uint32_t lowerWord) {
    add(pair(upperOperation(r_, style_), lowerWord));
    add(randomPair());
  }

  void loop() {
    add(pair(upperOperation(r_, style_), lower::iaddiu(kLoopCounter, 0, 2 + r_.below(4))));
    const int body = 2 + static_cast<int>(r_.below(10));
    addRandom(body);
    add(pair(upperOperation(r_, style_), lower::isubiu(kLoopCounter, kLoopCounter, 1)));
    branch(lower::ibne(kLoopCounter, 0, -(body + 2)));
  }

  void forwardBranch() {
    const int skipped = 1 + static_cast<int>(r_.below(5));
    const uint32_t is = anyVi(r_), it = anyVi(r_);
    switch (r_.below(7)) {
      case 0: branch(lower::b(skipped)); break;
      case 1: branch(lower::ibeq(it, is, skipped)); break;
      case 2: branch(lower::ibne(it, is, skipped)); break;
      case 3: branch(lower::ibltz(is, skipped)); break;
      case 4: branch(lower::ibgtz(is, skipped)); break;
      case 5: branch(lower::iblez(is, skipped)); break;
      default: branch(lower::ibgez(is, skipped)); break;
    }
    addRandom(skipped);
  }

  // BAL into a subroutine that returns with JR.
  void call() {
    calls_.push_back(main_.size());
    branch(0);  // the offset is known once the subroutines are placed
    std::vector<Pair> body;
    const int length = 1 + static_cast<int>(r_.below(5));
    for (int i = 0; i < length; ++i) body.push_back(randomPair());
    body.push_back(pair(upperOperation(r_, style_), lower::jr(kLink)));
    body.push_back(randomPair());
    subroutines_.push_back(body);
  }

  Program finish() {
    add(randomPair().withE());
    add(randomPair());
    std::vector<Pair> all = main_;
    for (size_t i = 0; i < calls_.size(); ++i) {
      const int32_t offset = static_cast<int32_t>(all.size()) - static_cast<int32_t>(calls_[i]) - 1;
      main_[calls_[i]].lower = lower::bal(kLink, offset);
      all[calls_[i]].lower = main_[calls_[i]].lower;
      all.insert(all.end(), subroutines_[i].begin(), subroutines_[i].end());
    }
    Program p(testing_support::VuUnit::kVu1Size);
    for (size_t i = 0; i < all.size(); ++i) p.at(static_cast<uint32_t>(i * 8), all[i]);
    return p;
  }

private:
  Random& r_;
  Style style_;
  std::vector<Pair> main_;
  std::vector<size_t> calls_;
  std::vector<std::vector<Pair>> subroutines_;
};

}  // namespace detail

// Program `index` (0 to kPrograms - 1) at address 0 of VU1's code memory.
inline vuasm::Program program(uint32_t index) {
  Random r(0x5EED0000u + index);
  const detail::Style style{.watchesFlags = index % 3 == 1};
  detail::Builder b(r, style);
  for (uint32_t vi = 1; vi <= 9; ++vi) {
    if (r.chance(40)) b.add(vuasm::pair(detail::upperOperation(r, style), vuasm::lower::iaddiu(vi, 0, r.below(0x8000))));
  }
  // Every third program holds a straight run long enough for the run loop
  // to look for a compiled block inside it.
  const bool longRun = index % 3 == 2;
  const int segments = 3 + static_cast<int>(r.below(3));
  for (int s = 0; s < segments; ++s) {
    if (longRun && s == 1) {
      b.addRandom(70 + static_cast<int>(r.below(30)));
      continue;
    }
    switch (r.below(4)) {
      case 0: b.addRandom(2 + static_cast<int>(r.below(8))); break;
      case 1: b.loop(); break;
      case 2: b.forwardBranch(); break;
      default: b.call(); break;
    }
  }
  return b.finish();
}

// Starting state `state` of program `index`, as the unit's registers, data
// memory and pending Q and P.
inline void fillState(uint32_t index, uint32_t state, testing_support::VuUnit& unit) {
  Random r(0xDA7A0000u + index * 64 + state);
  for (uint32_t k = 1; k < 32; ++k) {
    for (uint32_t lane = 0; lane < 4; ++lane) unit.vf[k].uw[lane] = floatPattern(r);
  }
  for (uint32_t lane = 0; lane < 4; ++lane) unit.acc.uw[lane] = floatPattern(r);
  for (uint32_t k = 1; k < 16; ++k) unit.vi[k] = r.below(0x10000);
  unit.vi[16] = r.below(0x1000);      // status
  unit.vi[17] = r.below(0x100);       // MAC
  unit.vi[18] = r.below(0x1000000);   // clipping
  unit.vi[20] = 0x3F800000u | (r.next() & 0x7FFFFF);  // R
  unit.vi[21] = floatPattern(r);      // I
  unit.vi[22] = floatPattern(r);      // Q
  for (size_t i = 0; i < unit.data.size(); i += 4) {
    const uint32_t w = r.chance(10) ? r.below(0x10000) : floatPattern(r);
    std::memcpy(unit.data.data() + i, &w, 4);
  }
  VuMicro& m = unit.vu;
  m.cycle_ = uint64_t{r.next()} << 8 | r.below(256);
  m.p_ = floatPattern(r);
  if (r.chance(50)) {
    m.qDelay_ = 1 + static_cast<int>(r.below(13));
    m.pendingQ_ = floatPattern(r);
  }
  if (r.chance(50)) {
    m.pDelay_ = 1 + static_cast<int>(r.below(54));
    m.pendingP_ = floatPattern(r);
  }
}

}  // namespace vu_random
