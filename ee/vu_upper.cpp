// The upper (vector floating-point) half of a VU pair: the handlers without a
// template, and the generic evaluator that knows every upper word. The
// evaluator writes flags at once through the arithmetic kernel and then
// restores them, so that the pipeline (or a compiled block) decides when
// they become visible.
#include <array>
#include <cmath>

#include "common/format.h"
#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace {

using vuops::Op;
using vuops::Source;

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
  Op op = vuops::kAdd;
  Source source = vuops::kFt;
};

constexpr int kArithmeticCodes = 0x30;
constexpr int kUndefinedFunct = 0x30;  // 0x30-0x3B

// The arithmetic codes that funct values and special indexes share: the
// broadcast forms in groups of four lanes, then the Q, I and ft forms.
consteval std::array<UpperForm, kArithmeticCodes> makeArithmeticForms() {
  using namespace vuops;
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
constexpr std::array<UpperForm, kArithmeticCodes> kArithmeticForms = makeArithmeticForms();

consteval std::array<UpperForm, 64> makeFunctForms() {
  std::array<UpperForm, 64> forms{};  // 0x30-0x3B undefined; 0x3C-0x3F select by special index
  for (int code = 0; code < kArithmeticCodes; ++code) forms[code] = kArithmeticForms[code];
  return forms;
}

// Special indexes: the accumulator forms of the same codes, where the codes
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
  forms[kOpmula] = {Form::kOuterProduct, vuops::kMul, vuops::kFt};
  forms[kNop] = {Form::kNop};
  return forms;
}

constexpr std::array<UpperForm, 64> kByFunct = makeFunctForms();
constexpr std::array<UpperForm, vu::upperspecial::kCount> kBySpecial = makeSpecialForms();
static_assert(kByFunct[kUndefinedFunct].form == Form::kUndefined);

// Fraction bits of ITOF and FTOI by the low two bits of the code.
constexpr int kFractionBits[] = {0, 4, 12, 15};

u128 operandOf(Source source, const VuRegs& r, const VuMicro::Pair& p) {
  switch (source) {
    case vuops::kBc: return vuops::toU128(vuops::operand<vuops::kBc>(r, p.ft, p.bc));
    case vuops::kQ: return vuops::toU128(vuops::operand<vuops::kQ>(r, p.ft, p.bc));
    case vuops::kI: return vuops::toU128(vuops::operand<vuops::kI>(r, p.ft, p.bc));
    case vuops::kFt: return r.vf[p.ft];
  }
  return r.vf[p.ft];
}

// The outer product's lanes, w = +0.0: (v.y, v.z, v.x) for the first factor,
// (v.z, v.x, v.y) for the second, (v.x, v.y, v.z) for the accumulator.
u128 yzx0(const u128& v) { return {.uw = {v.uw[1], v.uw[2], v.uw[0], 0}}; }
u128 zxy0(const u128& v) { return {.uw = {v.uw[2], v.uw[0], v.uw[1], 0}}; }
u128 xyz0(const u128& v) { return {.uw = {v.uw[0], v.uw[1], v.uw[2], 0}}; }

// OPMSUB: acc - fs.yzx * ft.zxy; OPMULA: fs.yzx * ft.zxy; w = +0.0 either
// way (+0.0 - 0 * 0 and 0 * 0 are +0.0 in every rounding mode used).
u128 outerProduct(Op op, const VuRegs& r, const VuMicro::Pair& p) {
  const u128 a = yzx0(r.vf[p.fs]);
  const u128 b = zxy0(r.vf[p.ft]);
  if (op == vuops::kMsub) return vuops::arithmetic(op, a, b, xyz0(*r.acc), p.dest, r.vi);
  return vuops::arithmetic(op, b, a, *r.acc, p.dest, r.vi);  // the product b * a is fs * ft
}

// ITOF lane by lane: int32 to float by the current rounding, then scaled.
void itofScalar(u128& to, const u128& from, uint32_t dest, int fractionBits) {
  const float scale = 1.0f / static_cast<float>(1u << fractionBits);
  const u128 source = from;  // ft may be fs
  for (int lane = 0; lane < 4; ++lane) {
    if (dest >> (3 - lane) & 1) to.f[lane] = static_cast<float>(source.sw[lane]) * scale;
  }
}

// FTOI lane by lane through double precision, saturating before any host
// conversion could see a NaN or a value out of range.
int32_t ftoiLane(float value, int fractionBits) {
  constexpr double kMax = 2147483647.0;
  constexpr double kMin = -2147483648.0;
  const double scaled = static_cast<double>(value) * static_cast<double>(1u << fractionBits);
  if (std::isnan(scaled) || scaled <= kMin) return INT32_MIN;
  if (scaled >= kMax) return INT32_MAX;
  return static_cast<int32_t>(scaled);  // truncates toward zero
}

void ftoiScalar(u128& to, const u128& from, uint32_t dest, int fractionBits) {
  const u128 source = from;
  for (int lane = 0; lane < 4; ++lane) {
    if (dest >> (3 - lane) & 1) to.sw[lane] = ftoiLane(source.f[lane], fractionBits);
  }
}

// Carries out any upper word, MAC and status written at once.
void evaluate(VuMicro& m, const VuMicro::Pair& p) {
  const vu::UpperWord w{p.hi};
  const UpperForm form = w.special() ? kBySpecial[w.index()] : kByFunct[w.funct()];
  const VuRegs& r = m.r_;
  // Results of the funct forms go to vf[fd], never vf0; of the special forms to the accumulator.
  u128* const target = w.special() ? r.acc : p.fd != 0 ? &r.vf[p.fd] : nullptr;
  switch (form.form) {
    case Form::kArithmetic:
    case Form::kOuterProduct: {
      const u128 result = form.form == Form::kOuterProduct
                              ? outerProduct(form.op, r, p)
                              : vuops::arithmetic(form.op, r.vf[p.fs], operandOf(form.source, r, p), *r.acc,
                                                  p.dest, r.vi);
      if (target != nullptr) vuops::storeLanes(*target, vuops::words(result), p.dest);
      return;
    }
    case Form::kItof:
      if (p.ft != 0) itofScalar(r.vf[p.ft], r.vf[p.fs], p.dest, kFractionBits[w.bc()]);
      return;
    case Form::kFtoi:
      if (p.ft != 0) ftoiScalar(r.vf[p.ft], r.vf[p.fs], p.dest, kFractionBits[w.bc()]);
      return;
    case Form::kAbs: VuMicro::upperAbs(m, p); return;
    case Form::kClip: VuMicro::upperClip(m, p); return;
    case Form::kNop: return;
    case Form::kUndefined: m.error_ = text::format("upper instruction 0x{:08X}", p.hi); return;
  }
}

}  // namespace

void VuMicro::upperAbs(VuMicro& m, const Pair& p) {
  if (p.ft == 0) return;
  const __m128i magnitude = _mm_and_si128(vuops::words(m.r_.vf[p.fs]), _mm_set1_epi32(0x7FFFFFFF));
  vuops::storeLanes(m.r_.vf[p.ft], vuops::clampInfinities(magnitude), p.dest);
}

// Six judgement bits of fs against +-|ft.w| shifted into the clipping flag,
// which keeps the last four judgements (24 bits) and has no delay.
void VuMicro::upperClip(VuMicro& m, const Pair& p) {
  constexpr uint32_t kJudgementBits = 6;
  constexpr uint32_t kClipMask = 0xFFFFFF;
  const u128& v = m.r_.vf[p.fs];
  const float w = std::fabs(m.r_.vf[p.ft].f[3]);
  uint32_t judgement = 0;
  for (int lane = 0; lane < 3; ++lane) {
    judgement |= static_cast<uint32_t>(v.f[lane] > w) << (2 * lane);
    judgement |= static_cast<uint32_t>(v.f[lane] < -w) << (2 * lane + 1);
  }
  uint32_t& clip = m.r_.vi[vu::kViClip];
  clip = (clip << kJudgementBits | judgement) & kClipMask;
}

void VuMicro::upperNop(VuMicro&, const Pair&) {}

uint32_t VuMicro::upperGenericMac(VuMicro& m, const Pair& p) {
  uint32_t* vi = m.r_.vi;
  const uint32_t mac = vi[vu::kViMac];
  const uint32_t status = vi[vu::kViStatus];
  evaluate(m, p);
  const uint32_t produced = vi[vu::kViMac];
  vi[vu::kViMac] = mac;
  vi[vu::kViStatus] = status;
  return produced;
}

void VuMicro::upperGeneric(VuMicro& m, const Pair& p) {
  const uint32_t mac = upperGenericMac(m, p);
  if (vu::UpperWord{p.hi}.setsFlags()) m.delayFlags(mac);
}
