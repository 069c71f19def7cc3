#include "recomp/function_emitter.h"

#include <algorithm>
#include <cstring>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "recomp/emit_instruction.h"
#include "recomp/instruction_text.h"
#include "recomp/word_class.h"

namespace recomp {
namespace {

using r5900::Instruction;

constexpr u32 kWord = 4;
constexpr u32 kJumpRegionMask = 0xF0000000;  // J and JAL stay in their 256 MiB region
// The longest back edge (branch address minus target) that may take the
// idle check.
constexpr u32 kIdleBackEdge = 64;
// Opcodes that keep a loop from being idle: JAL, SQ, SB to CACHE, SWC1,
// opcode 61 and SD (a bit per opcode).
constexpr u64 kStoresAndCalls = 0xA200FF0080000008ull;

// Merges ranges that overlap, so that every address is walked once; input
// without overlaps keeps its order.
std::vector<CodeRange> mergeOverlaps(std::vector<CodeRange> ranges) {
  std::vector<CodeRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(), [](const CodeRange& a, const CodeRange& b) { return a.start < b.start; });
  bool overlap = false;
  for (size_t k = 1; k < sorted.size(); ++k) {
    const CodeRange& before = sorted[k - 1];
    if (before.start <= before.end && sorted[k].start <= before.end) overlap = true;
  }
  if (!overlap) return ranges;
  std::vector<CodeRange> merged;
  for (const CodeRange& r : sorted) {
    if (r.start > r.end) continue;
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// The length of a loop as the interpreter gives it to the idle check: the
// branch address minus the target, plus 4.
u32 loopBytes(u32 target, u32 pc) { return pc - target + kWord; }

// Every general register an instruction may write: the R5900 writes rt, rd
// or, linking, r31 and no other (r0 never counts).
u32 registersWritten(u32 word) {
  const Instruction i{word};
  constexpr u32 kLink = 1u << 31;
  return ((1u << i.rt()) | (1u << i.rd()) | kLink) & ~1u;
}

bool isSystemCall(u32 word) {
  const Instruction i{word};
  return i.op() == r5900::op::kSpecial && i.funct() == r5900::special::kSyscall;
}

bool endsIdleForm(u32 word) {
  const Instruction i{word};
  if (i.op() == r5900::op::kSpecial) return i.funct() == r5900::special::kJalr || i.funct() == r5900::special::kSyscall;
  return (kStoresAndCalls >> i.op() & 1) != 0;
}

std::string labelName(u32 address) { return text::format("L_{:08X}", address); }

// The static target of a branch word at pc; false for JR and JALR.
bool staticTarget(u32 word, u32 pc, u32& target) {
  const Instruction i{word};
  if (i.op() == r5900::op::kJ || i.op() == r5900::op::kJal) {
    target = (pc & kJumpRegionMask) | i.target() << 2;
    return true;
  }
  if (i.op() == r5900::op::kSpecial) return false;
  target = pc + kWord + static_cast<u32>(i.imm()) * kWord;
  return true;
}

}  // namespace

FunctionEmitter::FunctionEmitter(Memory& mem, FunctionInfo info) : memory(mem), function(std::move(info)) {
  function.ranges = mergeOverlaps(std::move(function.ranges));
}

u32 FunctionEmitter::word(u32 address) const {
  u32 w = 0;
  if (const u8* p = memory.hostPtr(address, kWord)) std::memcpy(&w, p, kWord);
  return w;
}

bool FunctionEmitter::inside(u64 address) const {
  return std::any_of(function.ranges.begin(), function.ranges.end(),
                     [address](const CodeRange& r) { return r.start <= address && address <= r.end; });
}

void FunctionEmitter::collectLabels() {
  std::set<u32> found{function.entry};
  // Counters are 64-bit: a range may end at the top of the address space.
  for (const CodeRange& r : function.ranges) {
    for (u64 i = r.start; i <= r.end; i += kWord) {
      const u32 pc = static_cast<u32>(i);
      const u32 w = word(pc);
      if (needsInterpreter(w)) {
        found.insert(pc + kWord);
      } else if (hasDelaySlot(w)) {
        u32 target;
        if (staticTarget(w, pc, target)) found.insert(target);
        found.insert(pc + 2 * kWord);
      }
    }
  }
  // Only addresses the walk prints: inside a range and on its word grid.
  labels.clear();
  for (u32 address : found) {
    for (const CodeRange& r : function.ranges) {
      if (r.start <= address && address <= r.end && (address - r.start) % kWord == 0) labels.insert(address);
    }
  }
}

BackEdgeCheck FunctionEmitter::backEdgeCheck(u32 target, u32 pc) const {
  // The interpreter checks for idle loops on conditional branches only.
  if (Instruction{word(pc)}.op() == r5900::op::kJ) return BackEdgeCheck::kDue;
  const u32 back = pc - target;
  bool idleForm = back <= kIdleBackEdge;
  for (u64 a = target; idleForm && a <= u64{pc} + kWord; a += kWord) idleForm = !endsIdleForm(word(static_cast<u32>(a)));
  if (!idleForm) return BackEdgeCheck::kDue;
  if (loopBytes(target, pc) <= static_cast<u32>(Cpu::kIdleMaxLoopBytes) && runsAlone(target, pc)) {
    return BackEdgeCheck::kIdleAlone;
  }
  return BackEdgeCheck::kIdle;
}

std::string FunctionEmitter::emitJumpTarget(u32 target, u32 pc) const {
  if (!labels.contains(target)) return text::format("RC_EXIT({});", hexLiteral(target));
  if (target > pc) return text::format("goto {};", labelName(target));
  const u32 bytes = loopBytes(target, pc);
  switch (backEdgeCheck(target, pc)) {
    case BackEdgeCheck::kDue:
      return text::format("{{ if (rc::due(c, n)) RC_EXIT({}); goto {}; }}", hexLiteral(target), labelName(target));
    case BackEdgeCheck::kIdle:
      return text::format("{{ if (rc::due(c, n) || rc::idle(c, n, {}, {})) RC_EXIT({}); goto {}; }}", hexLiteral(pc),
                          bytes, hexLiteral(target), labelName(target));
    case BackEdgeCheck::kIdleAlone: break;
  }
  u32 written = 0;
  for (u64 a = target; a <= u64{pc} + kWord; a += kWord) written |= registersWritten(word(static_cast<u32>(a)));
  return text::format("{{ if (rc::due(c, n) || rc::idleLoop<{}>(c, n, loop_, {}, {})) RC_EXIT({}); goto {}; }}",
                      hexLiteral(written), hexLiteral(pc), bytes, hexLiteral(target), labelName(target));
}

bool FunctionEmitter::repeatsIdleCheck(u32 w, u32 pc) const {
  u32 target = 0;
  // JAL never jumps to a label (it leaves) and its loop never takes the idle form.
  return staticTarget(w, pc, target) && labels.contains(target) && target <= pc &&
         backEdgeCheck(target, pc) == BackEdgeCheck::kIdleAlone;
}

bool FunctionEmitter::runsAlone(u32 target, u32 pc) const {
  for (u32 a = target; a < pc; a += kWord) {
    const u32 w = word(a);
    if (needsInterpreter(w) || !hasDelaySlot(w)) continue;
    u32 to = 0;
    // JR leaves the function; any other jump must stay ahead inside the loop.
    if (!staticTarget(w, a, to)) continue;
    if (to <= a || to > pc) return false;
  }
  return true;
}

std::string FunctionEmitter::emitConditionalBranch(std::string_view condition, bool likely, bool link, u32 pc,
                                                   std::string_view slot, u32 target) const {
  std::string out = text::format("  {{ ++n; const bool t_ = {};", condition);
  if (link) out += text::format(" RC_R(31) = rc::sx32({});", hexLiteral(pc + 2 * kWord));
  const std::string jump = emitJumpTarget(target, pc);
  if (likely) {
    out += text::format(" if (t_) {{ {} {} }} }}\n", slot, jump);  // the slot runs only when taken
  } else {
    out += text::format(" {} if (t_) {} }}\n", slot, jump);
  }
  return out;
}

std::string FunctionEmitter::emitBranch(u32 w, u32 pc) const {
  const Instruction i{w};
  const std::string slot = "++n; " + emitInstruction(word(pc + kWord), pc + kWord);
  u32 target = 0;
  staticTarget(w, pc, target);
  const std::string a = gprText(i.rs());
  const std::string b = gprText(i.rt());
  switch (i.op()) {
    case r5900::op::kSpecial: {
      // JR and JALR read their target before the link and the delay slot;
      // calls and returns are noted before the slot, as the interpreter notes them.
      if (i.funct() == r5900::special::kJr) {
        const std::string returnNote = i.rs() == r5900::kRa ? " rc::returnTo(c, t_);" : "";
        return text::format("  {{ ++n; const uint32_t t_ = RC_W({});{} {} RC_EXIT(t_); }}\n", i.rs(), returnNote, slot);
      }
      const std::string linkText =
          i.rd() == 0 ? "" : text::format("RC_R({}) = rc::sx32({});", i.rd(), hexLiteral(pc + 2 * kWord));
      return text::format("  {{ ++n; const uint32_t t_ = RC_W({}); {} rc::call(c, t_, {}); {} RC_EXIT(t_); }}\n",
                          i.rs(), linkText, hexLiteral(pc + 2 * kWord), slot);
    }
    case r5900::op::kJ: return text::format("  {{ ++n; {} {} }}\n", slot, emitJumpTarget(target, pc));
    case r5900::op::kJal:
      return text::format("  {{ ++n; RC_R(31) = rc::sx32({}); rc::call(c, {}, {}); {} RC_EXIT({}); }}\n",
                          hexLiteral(pc + 2 * kWord), hexLiteral(target), hexLiteral(pc + 2 * kWord), slot,
                          hexLiteral(target));
    case r5900::op::kBeq:
    case r5900::op::kBeql:
      return emitConditionalBranch(a + " == " + b, i.op() == r5900::op::kBeql, false, pc, slot, target);
    case r5900::op::kBne:
    case r5900::op::kBnel:
      return emitConditionalBranch(a + " != " + b, i.op() == r5900::op::kBnel, false, pc, slot, target);
    case r5900::op::kBlez:
    case r5900::op::kBlezl:
      return emitConditionalBranch("int64_t(" + a + ") <= 0", i.op() == r5900::op::kBlezl, false, pc, slot, target);
    case r5900::op::kBgtz:
    case r5900::op::kBgtzl:
      return emitConditionalBranch("int64_t(" + a + ") > 0", i.op() == r5900::op::kBgtzl, false, pc, slot, target);
    case r5900::op::kRegimm: {
      // rt: bit 0 on "greater or equal", bit 1 likely, bit 4 link.
      const u32 rt = i.rt();
      const std::string condition = "int64_t(" + a + (rt & 1 ? ") >= 0" : ") < 0");
      return emitConditionalBranch(condition, (rt & 2) != 0, (rt & 16) != 0, pc, slot, target);
    }
    default: {
      // BC1F, BC1T, BC1FL, BC1TL: the FPU condition against bit 16.
      const std::string condition = text::format("((s.fcr31 >> 23) & 1) == {}", i.branchOnTrue() ? 1 : 0);
      return emitConditionalBranch(condition, i.branchLikely(), false, pc, slot, target);
    }
  }
}

std::string emitFunction(FunctionEmitter& e, std::vector<u32>& entryPoints) {
  e.collectLabels();
  std::string body;
  bool loopChecks = false;  // a back edge takes the idle check of a loop that runs alone
  for (const CodeRange& r : e.function.ranges) {
    u64 d = r.start;
    while (d <= r.end) {
      const u32 pc = static_cast<u32>(d);
      if (e.labels.contains(pc)) body += labelName(pc) + ":\n";
      const u32 w = e.word(pc);
      if (isSystemCall(w)) {
        // Carried out here, through the interpreter; the kernel decides where to go on.
        body += text::format("  ++n; RC_SYSCALL({}, {});\n", hexLiteral(w), hexLiteral(pc));
        d += kWord;
      } else if (needsInterpreter(w)) {
        body += text::format("  RC_EXIT({});\n", hexLiteral(pc));
        d += kWord;
      } else if (hasDelaySlot(w)) {
        const u32 slotPc = pc + kWord;
        const u32 slot = e.word(slotPc);
        if (e.inside(d + kWord) && !e.labels.contains(slotPc) && !hasDelaySlot(slot) && !needsInterpreter(slot)) {
          body += e.emitBranch(w, pc);
          // Past the loop's branch not taken, its checks are no longer the last.
          if (e.repeatsIdleCheck(w, pc)) {
            body += "  loop_ = 0;\n";
            loopChecks = true;
          }
          d += 2 * kWord;
        } else {
          // The run loop interprets the branch and its slot.
          body += text::format("  RC_EXIT({});\n", hexLiteral(pc));
          d += kWord;
        }
      } else {
        const std::string statement = emitInstruction(w, pc);
        body += statement.empty() ? "  ++n;\n" : "  ++n; " + statement + "\n";
        d += kWord;
      }
    }
    // The first address not translated: end + 1 for a well-formed range.
    body += text::format("  RC_EXIT({});\n", hexLiteral(static_cast<u32>(d)));
  }
  std::string out = text::format("static uint32_t f_{:08X}(Cpu& c, uint32_t entry) {{\n", e.function.entry);
  out += "  CpuState& s = c.s;\n  Memory& m = c.mem;\n  uint64_t n = 0;\n  (void)s; (void)m;\n";
  if (loopChecks) out += "  uint32_t loop_ = 0;  // the back edge whose idle check came last, its loop alone since\n";
  out += "  switch (entry) {\n";
  for (u32 label : e.labels) out += text::format("    case {}: goto {};\n", hexLiteral(label), labelName(label));
  out += "    default: RC_EXIT(entry);\n  }\n";
  out += body;
  out += "}\n\n";
  entryPoints.assign(e.labels.begin(), e.labels.end());
  return out;
}

}  // namespace recomp
