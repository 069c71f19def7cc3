/*
 * Writes the C++ text for a VU pair whose two halves can run in place instead of calling the
 * interpreter's handlers, working on local variables named vfN, viN, acc and data rather than on
 * the unit's registers. Upper and lower halves are recognised by their handler's printed name.
 * Names records every local a pair's text mentions, so addVuLocals can run the same text
 * generation only to collect the locals a block needs. loadVuLocals and storeVuLocals copy those
 * locals in from and out to the unit, and touchedVuLocals picks the ones a handler-run pair may
 * touch, so they can be synced around its call.
 */
#include "recomp/vu_local_pair.h"

#include <array>
#include <optional>

#include "common/format.h"
#include "ee/vu_types.h"

namespace recomp {

namespace {

using Pair = VuMicro::Pair;
using vu::LowerWord;
using vu::UpperWord;

// Prefixes matched against Pair::upperName; only upper halves whose name starts with one of these
// (or equals kUpperNop) are written out in place.
constexpr std::string_view kArith = "VuMicro::upperArith<";
constexpr std::string_view kFtoi = "VuMicro::upperFtoi<";
constexpr std::string_view kItof = "VuMicro::upperItof<";
constexpr std::string_view kUpperNop = "VuMicro::upperNop";

// An upper arithmetic handler's template arguments.
struct Arith {
  std::string op;      // "vuops::kMadd"
  std::string source;  // "vuops::kBc"
  bool toAcc = false;
};

// Splits the three template arguments at ", ": "VuMicro::upperArith<vuops::kMadd, vuops::kBc,
// false>" gives op "vuops::kMadd", source "vuops::kBc" and toAcc false.
std::optional<Arith> arithOf(std::string_view name) {
  if (!name.starts_with(kArith) || !name.ends_with(">")) return std::nullopt;
  std::string_view args = name.substr(kArith.size(), name.size() - kArith.size() - 1);
  std::array<std::string, 3> parts;
  for (std::string& part : parts) {
    const size_t comma = args.find(", ");
    part = std::string(args.substr(0, comma));
    // Once no comma remains, the rest is emptied, so any arguments missing at the end parse as
    // empty strings and toAcc as false.
    args = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 2);
  }
  return Arith{parts[0], parts[1], parts[2] == "true"};
}

// "N" of "VuMicro::upperFtoi<N>" and the like.
std::optional<std::string> fractionOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(">")) return std::nullopt;
  return std::string(name.substr(prefix.size(), name.size() - prefix.size() - 1));
}

// The lower handlers written out in place.
enum class Lower { kNone, kNop, kLq, kSq, kLqi, kSqi, kAddImmediate, kSubImmediate, kIadd, kMove, kMfir, kMtir, kDiv, kBranch };

// Maps a pair's lower handler name to the forms written out in place; kNone means the pair must
// call its handler.
Lower lowerOf(const Pair& p) {
  if (p.iBit) return Lower::kNop;  // the I immediate, loaded after the upper half
  struct Row {
    std::string_view name;
    Lower lower;
  };
  static constexpr Row kRows[] = {
      {"VuMicro::lowerNop", Lower::kNop},       {"VuMicro::lowerLq", Lower::kLq},
      {"VuMicro::lowerSq", Lower::kSq},         {"VuMicro::lowerLqi", Lower::kLqi},
      {"VuMicro::lowerSqi", Lower::kSqi},       {"VuMicro::lowerIaddiu", Lower::kAddImmediate},
      {"VuMicro::lowerIaddi", Lower::kAddImmediate}, {"VuMicro::lowerIsubiu", Lower::kSubImmediate},
      {"VuMicro::lowerIadd", Lower::kIadd},     {"VuMicro::lowerMove", Lower::kMove},
      {"VuMicro::lowerMfir", Lower::kMfir},     {"VuMicro::lowerMtir", Lower::kMtir},
      {"VuMicro::lowerDiv", Lower::kDiv},       {"VuMicro::lowerBranch", Lower::kBranch},
  };
  const std::string_view name = p.lowerName;
  const LowerWord w{p.lo};
  for (const Row& row : kRows) {
    if (row.name != name) continue;
    // SQRT and RSQRT share DIV's handler; JR and JALR jump to a register.
    if (row.lower == Lower::kDiv && w.index() != vu::lowerspecial::kDiv) return Lower::kNone;
    if (row.lower == Lower::kBranch && (w.opcode() == vu::lowerop::kJr || w.opcode() == vu::lowerop::kJalr)) {
      return Lower::kNone;
    }
    return row.lower;
  }
  return Lower::kNone;
}

// The upper halves written out in place: NOP, the arithmetic family, FTOI and ITOF.
bool localUpper(const Pair& p) {
  const std::string_view name = p.upperName;
  return name == kUpperNop || arithOf(name) || fractionOf(name, kFtoi) || fractionOf(name, kItof);
}

std::string vf(unsigned n) { return text::format("vf{}", n); }
std::string vi(unsigned n) { return text::format("vi{}", n); }

// The names of the locals a pair's text reads and writes, recorded as the
// text is made: the locals declared are exactly those some text names.
class Names {
public:
  Names(VuLocals& used, VuLocals& written) : used_(used), written_(written) {}
  std::string vf(unsigned n) {
    used_.vf.insert(n);
    return recomp::vf(n);
  }
  // A written register is recorded in both sets, since vfOut goes through vf.
  std::string vfOut(unsigned n) {
    written_.vf.insert(n);
    return vf(n);
  }
  std::string vi(unsigned n) {
    used_.vi.insert(n);
    return recomp::vi(n);
  }
  std::string acc() {
    used_.acc = true;
    return "acc";
  }
  std::string accOut() {
    written_.acc = true;
    return acc();
  }
  std::string data() {
    used_.data = true;
    return "data";
  }
  // "  viN = (value) & 0xFFFF;": dropped for vi0, with the value unread.
  template <typename Value>
  std::string setVi(unsigned index, Value value) {
    // Writes to vi0 are dropped without calling value, so a register the value would read is not
    // recorded as used either.
    if (index == 0) return "";
    written_.vi.insert(index);
    const std::string v = value();
    // Integer registers are 16 bits wide, so every result is masked.
    return text::format("  {} = ({}) & vulower::kViMask;\n", vi(index), v);
  }

private:
  VuLocals& used_;
  VuLocals& written_;
};

// Returns one statement or braced block without indent or newline, or an empty string when the
// half has no effect.
std::string upperText(const Pair& p, std::string_view macVariable, Names& n) {
  const std::string_view name = p.upperName;
  if (const std::optional<Arith> a = arithOf(name)) {
    // A result neither stored nor flagged changes nothing.
    if (!a->toAcc && p.fd == 0 && macVariable.empty()) return "";
    std::string operand;
    if (a->source == "vuops::kBc") operand = text::format("vuops::broadcast({}.uw[{}])", n.vf(p.ft), unsigned{p.bc});
    if (a->source == "vuops::kQ") operand = "vuops::broadcast(m.r_.vi[kVuQ])";
    if (a->source == "vuops::kI") operand = "vuops::broadcast(m.r_.vi[kVuI])";
    if (a->source == "vuops::kFt") operand = text::format("vuops::floats({})", n.vf(p.ft));
    const bool addsToAcc = a->op == "vuops::kMadd" || a->op == "vuops::kMsub";
    // Only MADD and MSUB add to the accumulator; every other operation gets a zero in its place
    // and does not mark acc as used.
    const std::string acc = addsToAcc ? text::format("vuops::floats({})", n.acc()) : "_mm_setzero_ps()";
    std::string out = text::format("{{\n    const __m128i u = vuops::compute<{}>(vuops::floats({}), {}, {});\n", a->op,
                                   n.vf(p.fs), operand, acc);
    if (a->toAcc) {
      out += text::format("    vuops::storeLanes({}, u, {});\n", n.accOut(), unsigned{p.dest});
    } else if (p.fd != 0) {
      out += text::format("    vuops::storeLanes({}, u, {});\n", n.vfOut(p.fd), unsigned{p.dest});
    }
    if (!macVariable.empty()) out += text::format("    {} = vuops::macOf(u, {});\n", macVariable, unsigned{p.dest});
    return out + "  }";
  }
  // FTOI and ITOF into vf0 change nothing.
  if (p.ft == 0 || name == kUpperNop) return "";
  const std::optional<std::string> ftoi = fractionOf(name, kFtoi);
  // Callers pass only pairs localVuPair accepts, so a name that is not FTOI is ITOF and the second
  // optional holds a value.
  const std::string convert = ftoi ? "vuops::floatToInt<" + *ftoi : "vuops::intToFloat<" + *fractionOf(name, kItof);
  const std::string from = n.vf(p.fs);
  return text::format("vuops::storeLanes({}, {}>({}), {});", n.vfOut(p.ft), convert, from, unsigned{p.dest});
}

// Compares the registers as signed 16-bit values; B and BAL fall through the switch and always
// take.
std::string branchCondition(const LowerWord& w, Names& n) {
  const auto is = [&] { return text::format("vulower::signedVi({})", n.vi(w.is())); };
  const auto it = [&] { return text::format("vulower::signedVi({})", n.vi(w.it())); };
  switch (w.opcode()) {
    case vu::lowerop::kIbeq: return is() + " == " + it();
    case vu::lowerop::kIbne: return is() + " != " + it();
    case vu::lowerop::kIbltz: return is() + " < 0";
    case vu::lowerop::kIbgtz: return is() + " > 0";
    case vu::lowerop::kIblez: return is() + " <= 0";
    case vu::lowerop::kIbgez: return is() + " >= 0";
  }
  return "true";  // B and BAL
}

// Statements ending in a newline.
std::string lowerText(const Pair& p, uint32_t pc, Names& n) {
  const LowerWord w{p.lo};
  const uint32_t imm = static_cast<uint32_t>(p.imm);
  switch (lowerOf(p)) {
    case Lower::kNone:
    case Lower::kNop: return "";
    case Lower::kLq: {
      const std::string address = text::format("{} + {}u", n.vi(p.is), imm);
      return text::format("  vulower::loadQuadword({}, {}, {}, {});\n", n.vfOut(p.lft), n.data(), unsigned{p.ldest},
                          address);
    }
    case Lower::kSq: {
      const std::string address = text::format("{} + {}u", n.vi(p.it), imm);
      return text::format("  {}.store({}, {}, {});\n", n.data(), address, n.vf(p.lfs), unsigned{p.ldest});
    }
    case Lower::kLqi: {
      const std::string address = n.vi(p.is);
      // The address text is made before setVi, so the load uses vi before the increment; for LQI
      // from vi3 the load reads at vi3 and vi3 then becomes vi3 + 1, masked.
      return text::format("  vulower::loadQuadword({}, {}, {}, {});\n", n.vfOut(p.lft), n.data(), unsigned{p.ldest},
                          address) +
             n.setVi(p.is, [&] { return n.vi(p.is) + " + 1"; });
    }
    case Lower::kSqi: {
      const std::string address = n.vi(p.it);
      return text::format("  {}.store({}, {}, {});\n", n.data(), address, n.vf(p.lfs), unsigned{p.ldest}) +
             n.setVi(p.it, [&] { return n.vi(p.it) + " + 1"; });
    }
    // IADDIU and IADDI share this row of lowerOf, so both add the immediate the same way.
    case Lower::kAddImmediate: return n.setVi(p.it, [&] { return text::format("{} + {}u", n.vi(p.is), imm); });
    case Lower::kSubImmediate: return n.setVi(p.it, [&] { return text::format("{} - {}u", n.vi(p.is), imm); });
    case Lower::kIadd:
      return n.setVi(w.id(), [&] {
        const std::string it = n.vi(p.it);
        return text::format("{} + {}", it, n.vi(p.is));
      });
    case Lower::kMove: {
      const std::string from = n.vf(p.lfs);
      return text::format("  vuops::storeLanes({}, vuops::words({}), {});\n", n.vfOut(p.lft), from, unsigned{p.ldest});
    }
    case Lower::kMfir: {
      const std::string from = n.vi(p.is);
      return text::format("  vulower::fillLanes({}, vulower::extendedVi({}), {});\n", n.vfOut(p.lft), from,
                          unsigned{p.ldest});
    }
    // MTIR reads one lane: ldest & 3 selects the 32-bit word of the source register.
    case Lower::kMtir: return n.setVi(p.it, [&] { return text::format("{}.uw[{}]", n.vf(p.lfs), p.ldest & 3u); });
    case Lower::kDiv: {
      const std::string a = n.vf(w.fs());
      // DIV leaves Q itself unchanged: the quotient waits in pendingQ_ until the qDelay_ countdown
      // lands it.
      return text::format("  m.pendingQ_ = vulower::divide({}.uw[{}], {}.uw[{}]);\n  m.qDelay_ = {};\n", a, w.fsf(),
                          n.vf(w.ft()), w.ftf(), VuMicro::qLatency(p.lo));
    }
    case Lower::kBranch: {
      std::string out;
      // The link is the pair after the delay slot, in pair units: a BAL at pc 0x100 stores 0x110 /
      // 8 = 0x22.
      if (w.opcode() == vu::lowerop::kBal) out += n.setVi(p.it, [&] { return text::format("{}u", (pc + 16) / 8); });
      // Target is the pair after the branch plus imm pairs: pc 0x100 with imm 2 gives 0x118.
      return out + text::format("  const bool take = {};\n  const uint32_t target = 0x{:04X}u;\n",
                                branchCondition(w, n), pc + 8 + imm * 8);
    }
  }
  return "";
}

// The MAC variable is declared first so the upper text can assign it and the fast function can use
// it later.
std::string localPairText(const Pair& p, uint32_t pc, std::string_view macVariable, Names& n) {
  std::string out;
  if (!macVariable.empty()) out += text::format("  uint32_t {};\n", macVariable);
  const std::string upper = upperText(p, macVariable, n);
  const std::string lower = p.iBit ? text::format("  m.r_.vi[kVuI] = 0x{:08X}u;\n", p.lo) : lowerText(p, pc, n);
  // For setAside register vf5: the upper result is kept, vf5 is restored to its value before the
  // pair while the lower half runs, then the upper result is written back.
  if (p.setAside != 0 && !lower.empty() && !upper.empty()) {
    // The lower half sees the register as it was before the pair (a branch,
    // whose variables must outlive the block, reads no float register).
    const std::string reg = n.vf(p.setAside);
    return out + text::format("  {{\n    const u128 before = {0};\n    {1}\n    const u128 result = {0};\n"
                              "    {0} = before;\n{2}    {0} = result;\n  }}\n",
                              reg, upper, lower);
  }
  if (!upper.empty()) out += "  " + upper + "\n";
  return out + lower;
}

}  // namespace

// A pair is written out in place only when both halves are.
bool localVuPair(const Pair& p) { return localUpper(p) && lowerOf(p) != Lower::kNone; }

// pc 0 suffices because only the recorded names are kept and the text is discarded.
void addVuLocals(const Pair& p, std::string_view macVariable, VuLocals& used, VuLocals& written) {
  Names names(used, written);
  localPairText(p, 0, macVariable, names);
}

// Reads every register field of both words whatever the instruction, so the set can hold more
// locals than the pair uses; acc is included whenever the locals hold it.
VuLocals touchedVuLocals(const Pair& p, const VuLocals& locals) {
  const UpperWord u{p.hi};
  const LowerWord w{p.lo};
  VuLocals touched;
  for (const unsigned n : {u.fs(), u.ft(), u.fd(), w.fs(), w.ft()}) {
    if (locals.vf.contains(n)) touched.vf.insert(n);
  }
  for (const unsigned n : {w.is(), w.it(), w.id()}) {
    if (locals.vi.contains(n)) touched.vi.insert(n);
  }
  touched.acc = locals.acc;
  return touched;
}

// With declare the statements also declare the variables and the data-memory view; without it they
// reload existing variables.
std::string loadVuLocals(const VuLocals& locals, bool declare) {
  std::string out;
  const std::string_view vfType = declare ? "u128 " : "";
  const std::string_view viType = declare ? "uint32_t " : "";
  for (const unsigned n : locals.vf) out += text::format("  {}{} = m.r_.vf[{}];\n", vfType, vf(n), n);
  for (const unsigned n : locals.vi) out += text::format("  {}{} = m.r_.vi[{}];\n", viType, vi(n), n);
  if (locals.acc) out += text::format("  {}acc = *m.r_.acc;\n", vfType);
  if (declare && locals.data) out += "  const vulower::DataMemory data(m.data_, m.dataSize_ / vulower::kQuadword);\n";
  return out;
}

// data is left out: it is a view of the unit's memory, not a copy.
std::string storeVuLocals(const VuLocals& locals) {
  std::string out;
  for (const unsigned n : locals.vf) out += text::format("  m.r_.vf[{}] = {};\n", n, vf(n));
  for (const unsigned n : locals.vi) out += text::format("  m.r_.vi[{}] = {};\n", n, vi(n));
  if (locals.acc) out += "  *m.r_.acc = acc;\n";
  return out;
}

// The used and written sets are fresh here and discarded; the block's own sets come from
// addVuLocals.
std::string emitLocalVuPair(const Pair& p, uint32_t pc, std::string_view macVariable) {
  VuLocals used, written;
  Names names(used, written);
  return localPairText(p, pc, macVariable, names);
}

}  // namespace recomp
