#pragma once
// The C++ text of one decoded VU pair inside a compiled block: its constant
// record, the calls of its two handlers by the names the decoder gives them,
// the set-aside register and the I immediate, as the run loop executes them.
#include <string>
#include <string_view>

#include "ee/vu.h"

namespace recomp {

// Whether the pair's upper result goes into a MAC variable of the fast
// function: the generic evaluator of an operation that writes MAC flags, or
// an arithmetic form other than MAX and MINI whose flags are needed.
bool upperWritesMac(const VuMicro::Pair& p);

// The handler that returns the MAC value instead of queueing it:
// "upperArith<" becomes "upperArithMac<" with the template arguments kept;
// every other handler becomes VuMicro::upperGenericMac.
std::string macReturningName(std::string_view upperName);

// "  static constexpr VuMicro::Pair pK = {...};\n": the fields from hi to
// imm by designated initialisers, in the record's order.
std::string emitPairLiteral(const VuMicro::Pair& p, std::string_view name);

// The pair's statements at byte address pc: the upper handler (into
// `macVariable`, declared first, when it is not empty), then the lower one or
// the I immediate, both inside a set-aside block when the lower half must
// see the register the upper half writes as it was; then vi0 = 0.
std::string emitVuPair(const VuMicro::Pair& p, std::string_view name, uint32_t pc, std::string_view macVariable);

// A branch taken in the pair before is captured before this pair (its delay
// slot) runs: `take` and `target`.
inline constexpr std::string_view kTakeBranch =
    "  const bool take = m.branchPending_;\n  const uint32_t target = m.branchTarget_;\n  m.branchPending_ = false;\n";

}  // namespace recomp
