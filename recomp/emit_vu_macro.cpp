#include "recomp/emit_vu_macro.h"

#include "common/format.h"
#include "ee/r5900_types.h"
#include "recomp/instruction_text.h"

namespace recomp {
namespace {

constexpr u32 kFirstLower = 0x30;        // VIADD ... VCALLMSR and undefined: 0x30-0x3B
constexpr u32 kFirstSecondTable = 0x3C;  // funct 0x3C-0x3F select by fd and funct bits 0-1
constexpr u32 kSecondTable = 0x80;
constexpr u32 kIndexBits = 0x7C;         // (word >> 4): fd × 4
constexpr u32 kLowFunctBits = 3;
constexpr u32 kLastSecondUpper = 0x2F;   // VNOP; above it the moves, loads, divides...
constexpr u32 kUndefinedSecond = 0x2B;

}  // namespace

u32 vuUpperIndex(u32 word) {
  const u32 funct = r5900::Instruction{word}.funct();
  if (funct < kFirstSecondTable) return funct;
  return kSecondTable | ((word >> 4) & kIndexBits) | (word & kLowFunctBits);
}

std::string emitVuMacro(u32 word) {
  const u32 funct = r5900::Instruction{word}.funct();
  if (funct >= kFirstLower && funct < kFirstSecondTable) return {};
  const u32 n = vuUpperIndex(word);
  if (n >= kSecondTable) {
    const u32 index = n - kSecondTable;
    if (index > kLastSecondUpper || index == kUndefinedSecond) return {};
  }
  return text::format("rc::macroUpper<0x{:02X}>(s, {});", n, hexLiteral(word));
}

}  // namespace recomp
