// The lower (integer, memory, branch, divider and elementary-function) half
// of a VU pair.
//
// The operations themselves are not carried out by this build yet: every
// lower handler but the no-operation ends the program through stopNotBuilt,
// with the text of an undefined lower word, so that no program silently
// computes nothing.
#include "common/format.h"
#include "ee/vu.h"

namespace {

void stopNotBuilt(VuMicro& m, uint32_t lo, uint32_t pc) {
  m.error_ = text::format("lower instruction 0x{:08X} at 0x{:04X}", lo, pc);
}

}  // namespace

// The fast handlers evaluate their word as the generic evaluator does.
void VuMicro::lowerLq(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerSq(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerLqi(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerSqi(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerIaddiu(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerIsubiu(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerIadd(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerIaddi(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerMove(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerMfir(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerMtir(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerInteger(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerBranch(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerDiv(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
void VuMicro::lowerXgkick(VuMicro& m, const Pair& p, uint32_t pc) { lowerGeneric(m, p, pc); }
// WAITQ and WAITP do their waiting before the pair runs; a MOVE or MFIR into
// vf0 changes nothing.
void VuMicro::lowerNop(VuMicro&, const Pair&, uint32_t) {}
void VuMicro::lowerGeneric(VuMicro& m, const Pair& p, uint32_t pc) { m.lower(p.lo, pc); }

void VuMicro::lower(uint32_t lo, uint32_t pc) { stopNotBuilt(*this, lo, pc); }
