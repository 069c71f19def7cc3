#pragma once
// A compiled block's fast function keeps the registers its pairs work on in
// local variables ("vfN", "viN" for vi0-vi15, "acc"), copied from the unit
// at the block's start and back at its end, so that the compiler holds them
// in host registers. The pairs whose halves are all common operations (the
// upper arithmetic, FTOI, ITOF and NOP; the lower loads, stores, integer
// additions, moves, MFIR, MTIR, DIV and the branches with a fixed target)
// are written out in place on those locals from the operation pieces the
// handlers use; any other pair calls its handlers on the unit, with the
// locals it may touch stored before and loaded after. Q, I, the flags and
// the pending results stay in the unit.
#include <set>
#include <string>
#include <string_view>

#include "ee/vu.h"

namespace recomp {

struct VuLocals {
  std::set<unsigned> vf;  // float registers
  std::set<unsigned> vi;  // integer registers, 0-15
  bool acc = false;
  bool data = false;  // the pairs reach data memory through the local view "data"
};

// Whether both halves of the pair are written out on locals.
bool localVuPair(const VuMicro::Pair& p);

// Adds the locals the text of such a pair (emitLocalVuPair's, with the same
// MAC variable) names to `used`, those it writes to `written`: only these
// differ from the unit's registers until stored.
void addVuLocals(const VuMicro::Pair& p, std::string_view macVariable, VuLocals& used, VuLocals& written);

// The locals a pair run by its handlers may read or write, by its fields:
// those of `locals` its upper and lower register fields name, and acc if
// `locals` has it.
VuLocals touchedVuLocals(const VuMicro::Pair& p, const VuLocals& locals);

// Statements that copy the locals from the unit ("declare": as their
// definitions) or back to it.
std::string loadVuLocals(const VuLocals& locals, bool declare);
std::string storeVuLocals(const VuLocals& locals);

// The statements of a pair that localVuPair accepts, at byte address pc: as
// emitVuPair's, on the locals; the MAC value goes into `macVariable`
// (declared first) when it is not empty. A branch defines `take` and
// `target` for the block's end.
std::string emitLocalVuPair(const VuMicro::Pair& p, uint32_t pc, std::string_view macVariable);

}  // namespace recomp
