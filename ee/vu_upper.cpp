// The upper (vector floating-point) half of a VU pair.
//
// The operations themselves are not carried out by this build yet: every
// upper handler but NOP ends the program through stopNotBuilt, with the text
// of an undefined upper word, so that no program silently computes nothing.
#include "common/format.h"
#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace {

void stopNotBuilt(VuMicro& m, const VuMicro::Pair& p) { m.error_ = text::format("upper instruction 0x{:08X}", p.hi); }

}  // namespace

void VuMicro::upperAbs(VuMicro& m, const Pair& p) { stopNotBuilt(m, p); }
void VuMicro::upperClip(VuMicro& m, const Pair& p) { stopNotBuilt(m, p); }
void VuMicro::upperNop(VuMicro&, const Pair&) {}
void VuMicro::upperGeneric(VuMicro& m, const Pair& p) { stopNotBuilt(m, p); }

uint32_t VuMicro::upperGenericMac(VuMicro& m, const Pair& p) {
  stopNotBuilt(m, p);
  return m.r_.vi[vu::kViMac];
}
