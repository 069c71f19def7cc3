#pragma once
// The upper operations by code, as the generic evaluator of micro mode and
// the COP2 macro operations of the EE both take them: which form each funct
// and special index has, and the lane work of the forms that are no plain
// arithmetic (outer product, ITOF, FTOI, ABS, CLIP). Header-only, so that
// recompiled-code libraries instantiate the macro operations from it.
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace vuops {

enum class Form : uint8_t {
  kUndefined,
  kArithmetic,    // an Op on fs and a Source, into vf[fd] or the accumulator
  kOuterProduct,  // OPMSUB, OPMULA: (fs.yzx, ft.zxy) with w = +0.0
  kItof,
  kFtoi,
  kAbs,
  kClip,
  kNop,
};

struct UpperForm {
  Form form = Form::kUndefined;
  Op op = kAdd;
  Source source = kFt;
};

inline constexpr int kArithmeticCodes = 0x30;

// The arithmetic codes that funct values and special indexes share: the
// broadcast forms in groups of four lanes, then the Q, I and ft forms.
consteval std::array<UpperForm, kArithmeticCodes> makeArithmeticForms() {
  constexpr Op kBroadcastOps[] = {kAdd, kSub, kMadd, kMsub, kMax, kMin, kMul};  // 0x00-0x1B
  constexpr UpperForm kOthers[] = {
      // 0x1C-0x1F
      {Form::kArithmetic, kMul, kQ}, {Form::kArithmetic, kMax, kI}, {Form::kArithmetic, kMul, kI},
      {Form::kArithmetic, kMin, kI},
      // 0x20-0x27
      {Form::kArithmetic, kAdd, kQ}, {Form::kArithmetic, kMadd, kQ}, {Form::kArithmetic, kAdd, kI},
      {Form::kArithmetic, kMadd, kI}, {Form::kArithmetic, kSub, kQ}, {Form::kArithmetic, kMsub, kQ},
      {Form::kArithmetic, kSub, kI}, {Form::kArithmetic, kMsub, kI},
      // 0x28-0x2F
      {Form::kArithmetic, kAdd, kFt}, {Form::kArithmetic, kMadd, kFt}, {Form::kArithmetic, kMul, kFt},
      {Form::kArithmetic, kMax, kFt}, {Form::kArithmetic, kSub, kFt}, {Form::kArithmetic, kMsub, kFt},
      {Form::kOuterProduct, kMsub, kFt}, {Form::kArithmetic, kMin, kFt},
  };
  std::array<UpperForm, kArithmeticCodes> forms{};
  for (int code = 0; code < 0x1C; ++code) forms[code] = {Form::kArithmetic, kBroadcastOps[code >> 2], kBc};
  for (int code = 0x1C; code < kArithmeticCodes; ++code) forms[code] = kOthers[code - 0x1C];
  return forms;
}
inline constexpr std::array<UpperForm, kArithmeticCodes> kArithmeticForms = makeArithmeticForms();

// By funct: 0x30-0x3B undefined; 0x3C-0x3F select by special index.
consteval std::array<UpperForm, 64> makeFunctForms() {
  std::array<UpperForm, 64> forms{};
  for (int code = 0; code < kArithmeticCodes; ++code) forms[code] = kArithmeticForms[code];
  return forms;
}

// By special index: the accumulator forms of the same codes, where the codes
// of MAX and MINI hold the conversions, ABS, CLIP and NOP instead.
consteval std::array<UpperForm, vu::upperspecial::kCount> makeSpecialForms() {
  using namespace vu::upperspecial;
  std::array<UpperForm, kCount> forms{};
  for (int code = 0; code < kArithmeticCodes; ++code) forms[code] = kArithmeticForms[code];
  for (int code = kItof0; code <= kItof15; ++code) forms[code] = {Form::kItof};
  for (int code = kFtoi0; code <= kFtoi15; ++code) forms[code] = {Form::kFtoi};
  forms[kAbs] = {Form::kAbs};
  forms[kClip] = {Form::kClip};
  forms[0x2B] = {Form::kUndefined};
  forms[kOpmula] = {Form::kOuterProduct, kMul, kFt};
  forms[kNop] = {Form::kNop};
  return forms;
}

inline constexpr std::array<UpperForm, 64> kUpperByFunct = makeFunctForms();
inline constexpr std::array<UpperForm, vu::upperspecial::kCount> kUpperBySpecial = makeSpecialForms();

// Fraction bits of ITOF and FTOI by the low two bits of the code.
inline constexpr int kFractionBits[] = {0, 4, 12, 15};

// The outer product's lanes, w = +0.0: (v.y, v.z, v.x) for the first factor,
// (v.z, v.x, v.y) for the second, (v.x, v.y, v.z) for the accumulator.
inline u128 outerFirst(const u128& v) { return {.uw = {v.uw[1], v.uw[2], v.uw[0], 0}}; }
inline u128 outerSecond(const u128& v) { return {.uw = {v.uw[2], v.uw[0], v.uw[1], 0}}; }
inline u128 outerAcc(const u128& v) { return {.uw = {v.uw[0], v.uw[1], v.uw[2], 0}}; }

// ITOF lane by lane: int32 to float by the current rounding, then scaled.
inline void itofLanes(u128& to, const u128& from, uint32_t dest, int fractionBits) {
  const float scale = 1.0f / static_cast<float>(1u << fractionBits);
  const u128 source = from;  // ft may be fs
  for (int lane = 0; lane < 4; ++lane) {
    if (dest >> (3 - lane) & 1) to.f[lane] = static_cast<float>(source.sw[lane]) * scale;
  }
}

// FTOI of one lane through double precision, saturating before any host
// conversion could see a NaN or a value out of range.
inline int32_t ftoiLane(float value, int fractionBits) {
  constexpr double kMax = 2147483647.0;
  constexpr double kMin = -2147483648.0;
  const double scaled = static_cast<double>(value) * static_cast<double>(1u << fractionBits);
  if (std::isnan(scaled) || scaled <= kMin) return INT32_MIN;
  if (scaled >= kMax) return INT32_MAX;
  return static_cast<int32_t>(scaled);  // truncates toward zero
}

inline void ftoiLanes(u128& to, const u128& from, uint32_t dest, int fractionBits) {
  const u128 source = from;
  for (int lane = 0; lane < 4; ++lane) {
    if (dest >> (3 - lane) & 1) to.sw[lane] = ftoiLane(source.f[lane], fractionBits);
  }
}

// ABS: every lane's magnitude, an infinity stored as 0x7F7FFFFF.
inline __m128i absolute(const u128& v) {
  return clampInfinities(_mm_and_si128(words(v), _mm_set1_epi32(0x7FFFFFFF)));
}

// CLIP: six judgement bits of fs.xyz against +-|ft.w| (x > w in bit 0,
// x < -w in bit 1, then y and z) shifted into the clipping flag, which keeps
// the last four judgements and has no delay.
inline void clip(uint32_t& flag, const u128& fs, const u128& ft) {
  constexpr uint32_t kJudgementBits = 6;
  constexpr uint32_t kClipMask = 0xFFFFFF;
  const float w = std::fabs(ft.f[3]);
  uint32_t judgement = 0;
  for (int lane = 0; lane < 3; ++lane) {
    judgement |= static_cast<uint32_t>(fs.f[lane] > w) << (2 * lane);
    judgement |= static_cast<uint32_t>(fs.f[lane] < -w) << (2 * lane + 1);
  }
  flag = (flag << kJudgementBits | judgement) & kClipMask;
}

// The number of an upper operation, by which its instances are made and
// tabled: the funct below 0x3C, else 0x80 plus the special index.
inline constexpr uint32_t kSpecialOperations = 0x80;
inline constexpr uint32_t kUpperNumbers = 0x100;
constexpr uint32_t upperNumber(uint32_t word) {
  const vu::UpperWord w{word};
  return w.special() ? kSpecialOperations + w.index() : w.funct();
}
constexpr UpperForm upperForm(uint32_t number) {
  if (number >= kSpecialOperations) return kUpperBySpecial[number - kSpecialOperations];
  return number < kUpperByFunct.size() ? kUpperByFunct[number] : UpperForm{};
}

// Upper operation `number` of `word` on the registers, MAC, status and
// clipping written at once: the funct forms into vf[fd] (never vf0), the
// accumulator forms into the accumulator, ITOF, FTOI and ABS into vf[ft]
// (never vf0), each under dest.
template <uint32_t number>
inline void upperAtOnce(const VuRegs& r, uint32_t word) {
  constexpr UpperForm form = upperForm(number);
  static_assert(form.form != Form::kUndefined, "no upper operation has this number");
  constexpr bool toAcc = number >= kSpecialOperations;
  constexpr uint32_t bc = number & 3;
  const vu::UpperWord w{word};
  const uint32_t dest = w.dest();
  const u128& fs = r.vf[w.fs()];
  const u128& ft = r.vf[w.ft()];
  if constexpr (form.form == Form::kArithmetic || form.form == Form::kOuterProduct) {
    u128 result;
    if constexpr (form.form == Form::kArithmetic) {
      result = arithmeticAtOnce<form.op>(fs, toU128(operand<form.source>(r, w.ft(), bc)), *r.acc, dest, r.vi);
    } else if constexpr (form.op == kMsub) {
      result = arithmeticAtOnce<kMsub>(outerFirst(fs), outerSecond(ft), outerAcc(*r.acc), dest, r.vi);
    } else {
      result = arithmeticAtOnce<kMul>(outerSecond(ft), outerFirst(fs), *r.acc, dest, r.vi);  // the product is fs * ft
    }
    if constexpr (toAcc) {
      storeLanes(*r.acc, words(result), dest);
    } else if (w.fd() != 0) {
      storeLanes(r.vf[w.fd()], words(result), dest);
    }
  } else if constexpr (form.form == Form::kItof) {
    if (w.ft() != 0) itofLanes(r.vf[w.ft()], fs, dest, kFractionBits[bc]);
  } else if constexpr (form.form == Form::kFtoi) {
    if (w.ft() != 0) ftoiLanes(r.vf[w.ft()], fs, dest, kFractionBits[bc]);
  } else if constexpr (form.form == Form::kAbs) {
    if (w.ft() != 0) storeLanes(r.vf[w.ft()], absolute(fs), dest);
  } else if constexpr (form.form == Form::kClip) {
    clip(r.vi[vu::kViClip], fs, ft);
  }
}

// upperAtOnce by number, null where no upper operation has that number;
// a table of them is made where it is used (the instances are shared).
using UpperAtOnceFn = void (*)(const VuRegs&, uint32_t word);
using UpperAtOnceTable = std::array<UpperAtOnceFn, kUpperNumbers>;

template <uint32_t number>
constexpr UpperAtOnceFn upperAtOnceEntry() {
  if constexpr (upperForm(number).form == Form::kUndefined) {
    return nullptr;
  } else {
    return &upperAtOnce<number>;
  }
}

template <uint32_t... numbers>
constexpr UpperAtOnceTable makeUpperAtOnceTable(std::integer_sequence<uint32_t, numbers...>) {
  return {upperAtOnceEntry<numbers>()...};
}

constexpr UpperAtOnceTable makeUpperAtOnceTable() {
  return makeUpperAtOnceTable(std::make_integer_sequence<uint32_t, kUpperNumbers>{});
}

}  // namespace vuops
