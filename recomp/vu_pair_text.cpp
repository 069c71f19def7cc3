/*
 * Builds the C++ source text a compiled block uses for one decoded VU pair: a constant record of
 * its fields, and the statements that call its upper and lower handlers on the unit `m`, passing
 * that record by name. upperWritesMac tells the caller whether to ask for a MAC variable.
 * emitVuPair then calls the handler that macReturningName gives and assigns its result to that
 * variable. emitPairLiteral and emitVuPair must be given the same name, since the emitted calls
 * refer to the record it defines.
 */
#include "recomp/vu_pair_text.h"

#include "common/format.h"
#include "ee/vu_types.h"

namespace recomp {

namespace {

constexpr std::string_view kUpperGeneric = "VuMicro::upperGeneric";
constexpr std::string_view kArith = "upperArith<";
constexpr std::string_view kArithMac = "upperArithMac<";

}  // namespace

bool upperWritesMac(const VuMicro::Pair& p) {
  const std::string_view name = p.upperName;
  // The generic evaluator asks the decoded upper word itself whether it sets flags; p.flags is not
  // consulted here.
  if (name == kUpperGeneric) return vu::UpperWord{p.hi}.setsFlags();
  // Arithmetic forms count only when p.flags is set. Names carrying the kMax or kMin template
  // arguments never get a MAC variable.
  return p.flags && name.find(kArith) != std::string_view::npos && name.find("kMax") == std::string_view::npos &&
         name.find("kMin") == std::string_view::npos;
}

std::string macReturningName(std::string_view upperName) {
  const size_t at = upperName.find(kArith);
  // Any name without "upperArith<", such as "VuMicro::upperGeneric", falls back to the generic MAC
  // evaluator.
  if (at == std::string_view::npos) return "VuMicro::upperGenericMac";
  std::string name(upperName);
  // Only the first occurrence is swapped, so "upperArith<X>" becomes "upperArithMac<X>".
  name.replace(at, kArith.size(), kArithMac);
  return name;
}

std::string emitPairLiteral(const VuMicro::Pair& p, std::string_view name) {
  return text::format(
      "  static constexpr VuMicro::Pair {} = {{.hi = 0x{:08X}u, .lo = 0x{:08X}u, .fs = {}, .ft = {}, .fd = {}, "
      ".dest = {}, .bc = {}, .setAside = {}, .flags = {}, .iBit = {}, .eBit = {}, .waitQ = {}, .waitP = {}, "
      ".is = {}, .it = {}, .lfs = {}, .lft = {}, .ldest = {}, .imm = {}}};\n",
      name, p.hi, p.lo, unsigned{p.fs}, unsigned{p.ft}, unsigned{p.fd}, unsigned{p.dest}, unsigned{p.bc},
      unsigned{p.setAside}, p.flags, p.iBit, p.eBit, p.waitQ, p.waitP, unsigned{p.is}, unsigned{p.it},
      unsigned{p.lfs}, unsigned{p.lft}, unsigned{p.ldest}, p.imm);
}

std::string emitVuPair(const VuMicro::Pair& p, std::string_view name, uint32_t pc, std::string_view macVariable) {
  std::string out;
  std::string upper;
  if (macVariable.empty()) {
    upper = text::format("{}(m, {});", p.upperName, name);
  } else {
    // Declared outside the set-aside block, so that it outlives it.
    out += text::format("  uint32_t {};\n", macVariable);
    upper = text::format("{} = {}(m, {});", macVariable, macReturningName(p.upperName), name);
  }
  const std::string lower = p.iBit ? text::format("m.r_.vi[kVuI] = 0x{:08X}u;", p.lo)
                                   : text::format("{}(m, {}, 0x{:04X}u);", p.lowerName, name, pc);
  // The upper result is saved and the register is restored for the lower half, then the result is
  // put back. So the lower handler reads register setAside as it was before the pair.
  if (p.setAside != 0) {
    out += text::format(
        "  {{\n    u128& reg = m.r_.vf[{}];\n    const u128 before = reg;\n    {}\n    const u128 result = reg;\n"
        "    reg = before;\n    {}\n    reg = result;\n  }}\n",
        unsigned{p.setAside}, upper, lower);
  } else {
    out += text::format("  {}\n  {}\n", upper, lower);
  }
  // vi0 is cleared after every pair, so no handler's write to it survives into the next pair.
  out += "  m.r_.vi[0] = 0;\n";
  return out;
}

}  // namespace recomp
