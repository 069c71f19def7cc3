// The upper (vector floating-point) half of a VU pair: the handlers without a
// template, and the generic evaluator that knows every upper word. The
// evaluator writes flags at once through the arithmetic kernel and then
// restores them, so that the pipeline (or a compiled block) decides when
// they become visible.

#include "common/format.h"
#include "ee/vu_ops.h"
#include "ee/vu_types.h"
#include "ee/vu_upper_forms.h"

namespace {

using vuops::Form;

static_assert(vuops::kUpperByFunct[0x30].form == Form::kUndefined);

constexpr vuops::UpperAtOnceTable kUpperTable = vuops::makeUpperAtOnceTable();

// Carries out any upper word, MAC and status written at once.
void evaluate(VuMicro& m, const VuMicro::Pair& p) {
  if (const vuops::UpperAtOnceFn fn = kUpperTable[vuops::upperNumber(p.hi)]) {
    fn(m.r_, p.hi);
  } else {
    m.error_ = text::format("upper instruction 0x{:08X}", p.hi);
  }
}

}  // namespace

void VuMicro::upperAbs(VuMicro& m, const Pair& p) {
  if (p.ft != 0) vuops::storeLanes(m.r_.vf[p.ft], vuops::absolute(m.r_.vf[p.fs]), p.dest);
}

void VuMicro::upperClip(VuMicro& m, const Pair& p) { vuops::clip(m.r_.vi[vu::kViClip], m.r_.vf[p.fs], m.r_.vf[p.ft]); }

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
