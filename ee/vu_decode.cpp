// Decoding a VU pair into the record the interpreter and the VU code
// generator work from, and the look-ahead that decides whether an upper
// operation's flags can be seen at all.
#include "ee/vu.h"
#include "ee/vu_handler_tables.h"
#include "ee/vu_types.h"

namespace {

using vu::LowerWord;
using vu::UpperWord;
using vu::rawPair;

const vu::UpperSlot& upperSlot(UpperWord w) {
  return w.special() ? vu::kUpperBySpecial[w.index()] : vu::kUpperByFunct[w.funct()];
}

const vu::LowerSlot& lowerSlot(LowerWord w) {
  if (w.opcode() != vu::lowerop::kGroup) return vu::kLowerByOpcode[w.opcode()];
  return w.special() ? vu::kLowerBySpecial[w.index()] : vu::kLowerByFunct[w.funct()];
}

int32_t immediate(vu::Imm kind, LowerWord w) {
  switch (kind) {
    case vu::Imm::kNone: return 0;
    case vu::Imm::kSimm11: return w.simm11();
    case vu::Imm::kImm15: return static_cast<int32_t>(w.imm15());
    case vu::Imm::kSimm5: return w.simm5();
  }
  return 0;
}

// Whether the word gives a fast handler what it relies on: LQ and LQI load
// into a register other than vf0, MOVE and MFIR also write some lane.
bool needsMet(vu::Needs needs, LowerWord w) {
  switch (needs) {
    case vu::Needs::kNothing: return true;
    case vu::Needs::kFtElseGeneric: return w.ft() != 0;
    case vu::Needs::kFtAndDestElseNop: return w.ft() != 0 && w.dest() != 0;
  }
  return true;
}

const vu::LowerCall& fallback(vu::Needs needs) {
  return needs == vu::Needs::kFtAndDestElseNop ? vu::kLowerNop : vu::kLowerGeneric;
}

// The float register whose value before the pair the lower half must see,
// because the upper half writes it and the lower half may read or write
// float registers (0: none).
uint8_t setAside(UpperWord upper, LowerWord lower) {
  const uint32_t d = upper.destRegister();
  const uint32_t op = lower.opcode();
  // ILW ... IBGEZ touch only integer registers and flags.
  if (d == 0 || (op >= vu::lowerop::kIlw && op <= vu::lowerop::kIbgez)) return 0;
  if (op != vu::lowerop::kGroup) return static_cast<uint8_t>(d);
  // IADD ... IOR touch only integer registers.
  if (lower.funct() >= vu::lowerfunct::kIadd && lower.funct() <= vu::lowerfunct::kIor) return 0;
  switch (lower.index()) {
    case vu::lowerspecial::kMove:
    case vu::lowerspecial::kMr32:
      // Without a destination lane or with vf0 as the target they write nothing.
      return lower.dest() != 0 && lower.ft() != 0 ? static_cast<uint8_t>(d) : 0;
    case vu::lowerspecial::kWaitq:
    case vu::lowerspecial::kIlwr:
    case vu::lowerspecial::kIswr:
    case vu::lowerspecial::kXtop:
    case vu::lowerspecial::kXitop:
    case vu::lowerspecial::kXgkick:
    case vu::lowerspecial::kWaitp:
      return 0;
    default:
      return static_cast<uint8_t>(d);
  }
}

}  // namespace

const VuMicro::Pair& VuMicro::decode(uint32_t pc) {
  // Made once: a returned reference stays valid as long as the unit.
  if (pairs_.empty()) pairs_.resize(codeSize_ / 8);
  const uint32_t offset = pc & (codeSize_ - 1) & ~7u;
  Pair& p = pairs_[offset / 8];
  if (p.generation == codeVersion_) return p;

  const auto [lower, upper] = rawPair(code_, offset);
  p = Pair{};
  p.hi = upper.word;
  p.lo = lower.word;
  p.generation = codeVersion_;
  p.fs = static_cast<uint8_t>(upper.fs());
  p.ft = static_cast<uint8_t>(upper.ft());
  p.fd = static_cast<uint8_t>(upper.fd());
  p.dest = static_cast<uint8_t>(upper.dest());
  p.bc = static_cast<uint8_t>(upper.bc());
  p.iBit = upper.iBit();
  p.eBit = upper.eBit();
  if (!p.iBit && lower.special()) {
    p.waitQ = lower.index() == vu::lowerspecial::kWaitq;
    p.waitP = lower.index() == vu::lowerspecial::kWaitp;
  }

  const vu::UpperSlot& up = upperSlot(upper);
  p.upperOp = up.fn;
  p.upperName = up.name;
  // The generic evaluator always hands its flags to the pipeline.
  p.flags = up.name == vu::kUpperGeneric.name || (upper.setsFlags() && flagsNeeded(offset));

  p.is = static_cast<uint8_t>(lower.is());
  p.it = static_cast<uint8_t>(lower.it());
  p.lfs = static_cast<uint8_t>(lower.fs());
  p.lft = static_cast<uint8_t>(lower.ft());
  p.ldest = static_cast<uint8_t>(lower.dest());
  p.lowerOp = vu::kLowerGeneric.fn;
  p.lowerName = vu::kLowerGeneric.name;
  if (p.iBit) return p;  // the lower word is the I immediate

  const vu::LowerSlot& slot = lowerSlot(lower);
  const bool usable = needsMet(slot.needs, lower);
  const vu::LowerCall& call = usable ? slot.call : fallback(slot.needs);
  p.lowerOp = call.fn;
  p.lowerName = call.name;
  p.imm = usable ? immediate(slot.imm, lower) : 0;
  p.setAside = setAside(upper, lower);
  return p;
}

// Looks ahead from the pair at pc (i = 0) for the first later upper operation
// that overwrites the flags. They are dropped only when that overwriter comes
// within 64 pairs and nothing observes them first: a flag reader at
// distance 4 or more (nearer ones still see older flags), a branch or an end
// bit (either may leave for code that reads them). Past the overwriter only
// readers up to kFlagLatency pairs after it can still see them.
//
// A pair in a branch's delay slot, or the last pair of a program, is not
// followed by the code after it in memory, so its flags are always kept.
bool VuMicro::flagsNeeded(uint32_t pc) const {
  if (rawPair(code_, (pc - 8) & (codeSize_ - 1) & ~7u).endsBlock()) return true;

  constexpr int kLookAhead = 64;  // pairs; flags not overwritten by then are kept
  constexpr int kNone = -1;
  int overwriter = kNone;
  for (int i = 0; overwriter == kNone || i < overwriter + kFlagLatency;) {
    const uint32_t offset = (pc + 8u * static_cast<uint32_t>(i)) & (codeSize_ - 1) & ~7u;
    const auto [lower, upper] = rawPair(code_, offset);
    if (!upper.iBit()) {
      if (lower.readsFlags() && i >= kFlagLatency) return true;
      if (lower.branch()) return true;
    }
    if (upper.eBit()) return true;
    if (i > 0 && overwriter == kNone && upper.setsFlags()) overwriter = i;
    if (++i == kLookAhead) return true;
  }
  return false;
}
