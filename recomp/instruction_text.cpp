/*
 * Builds the shared text pieces of generated code: zero-padded unsigned hex literals, the RC_R and
 * RC_W register macros, register assignments and two-argument calls.
 */
#include "recomp/instruction_text.h"

#include "common/format.h"

namespace recomp {

std::string hexLiteral(u32 value) { return text::format("0x{:08X}u", value); }
std::string gprText(u32 r) { return text::format("RC_R({})", r); }
std::string gprLowText(u32 r) { return text::format("RC_W({})", r); }

std::string assignGpr(u32 r, std::string_view expression) {
  // Register 0 gets no statement, so the expression is dropped; callers needing its side effects
  // emit it themselves.
  if (r == 0) return {};
  return text::format("{} = {};", gprText(r), expression);
}

std::string callText(std::string_view name, std::string_view a, std::string_view b) {
  return text::format("{}({}, {})", name, a, b);
}

}  // namespace recomp
