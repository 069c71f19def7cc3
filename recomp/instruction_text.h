#pragma once
// The text builders every part of the EE code generator shares: literals and
// the names generated code gives registers.
#include <string>
#include <string_view>

#include "common/types.h"

namespace recomp {

// "0x0012A4C0u": addresses, instruction words and 32-bit constants.
std::string hexLiteral(u32 value);
// "RC_R(r)": the low 64 bits of general register r, also an assignment target.
std::string gprText(u32 r);
// "RC_W(r)": its low 32 bits as a uint32_t.
std::string gprLowText(u32 r);
// "RC_R(r) = expression;", or nothing for register 0 (nothing is computed).
std::string assignGpr(u32 r, std::string_view expression);
// "name(a, b)".
std::string callText(std::string_view name, std::string_view a, std::string_view b);

}  // namespace recomp
