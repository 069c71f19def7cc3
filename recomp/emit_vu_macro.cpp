// The numbering and the set of upper operations are those of the VU0 macro
// operations themselves (ee/vu_macro.h), which rc::macroUpper carries out.
#include "recomp/emit_vu_macro.h"

#include "common/format.h"
#include "ee/vu_macro.h"
#include "recomp/instruction_text.h"

namespace recomp {

u32 vuUpperIndex(u32 word) { return vuMacroNumber(word); }

std::string emitVuMacro(u32 word) {
  const u32 n = vuUpperIndex(word);
  if (!vuMacroUpperDefined(n)) return {};
  return text::format("rc::macroUpper<0x{:02X}>(s, {});", n, hexLiteral(word));
}

}  // namespace recomp
