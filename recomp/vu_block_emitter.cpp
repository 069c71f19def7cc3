#include "recomp/vu_block_emitter.h"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "common/format.h"
#include "ee/vu.h"
#include "ee/vu_types.h"
#include "recomp/vu_local_pair.h"
#include "recomp/vu_pair_text.h"

namespace recomp {

namespace {

using Pair = VuMicro::Pair;

// The scratch unit that decodes a block has VU1's 16 KiB of code and data.
constexpr uint32_t kMicroMemoryBytes = 0x4000;
constexpr uint32_t kPairBytes = 8;
// Placed after the block: B (an unconditional branch) with an upper NOP, so
// that the decoder's look-ahead assumes the code after the block may read
// the flags.
constexpr uint32_t kLowerB = uint32_t{vu::lowerop::kB} << 25;
constexpr uint32_t kUpperNop = 0x000002FF;

// A Q or P result reaches its register.
constexpr std::string_view kLandQ = "  m.r_.vi[kVuQ] = m.pendingQ_;\n";
constexpr std::string_view kLandP = "  m.p_ = m.pendingP_;\n";

constexpr std::string_view kLowerDiv = "VuMicro::lowerDiv";
constexpr std::string_view kLowerGeneric = "VuMicro::lowerGeneric";

// Pairs from a MAC write to its readers.
constexpr int kFlagLatency = VuMicro::kFlagLatency;
// A block that branches back to its own start runs again in place, as the
// run loop would call it again, up to this many times a call: the run loop
// still sees a runaway program now and then, to stop it at its step limit.
constexpr int kRoundsPerCall = 8;

bool isBranch(const Pair& p) { return !p.iBit && vu::LowerWord{p.lo}.branch(); }

// Where a branch with a fixed target goes, as the branch handler computes it.
uint32_t branchTarget(const Pair& p, uint32_t pc) { return pc + 8 + static_cast<uint32_t>(p.imm) * 8; }

// A branch or an end bit takes effect after the pair that follows it, which
// must therefore be the block's last: the text would not compile, or would
// run pairs the interpreter does not, otherwise. A branch after an end bit,
// or in a branch's delay slot, lies on the last pair and is refused with it.
// An end bit on the last pair would end the program one pair after the
// block; it is harmless only when the pair before it has ended it already.
bool endsInPlace(const std::vector<Pair>& pairs) {
  const size_t last = pairs.size() - 1;
  for (size_t k = 0; k < pairs.size(); ++k) {
    if (isBranch(pairs[k]) && k + 1 != last) return false;
    if (pairs[k].eBit && k + 1 != last && !(k == last && k > 0 && pairs[k - 1].eBit)) return false;
  }
  return true;
}

}  // namespace

std::vector<Pair> decodeVuBlock(const VuBlock& block) {
  const uint64_t pairs = block.words.size() / 2;
  if (pairs == 0 || block.words.size() % 2 != 0 || block.start % kPairBytes != 0 ||
      block.start + kPairBytes * (pairs + 1) > kMicroMemoryBytes) {
    return {};
  }
  std::vector<uint8_t> code(kMicroMemoryBytes);
  std::vector<uint8_t> data(kMicroMemoryBytes);
  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
  const auto put = [&code](uint32_t at, uint32_t word) {
    for (int b = 0; b < 4; ++b) code[at + b] = static_cast<uint8_t>(word >> (8 * b));
  };
  for (size_t i = 0; i < block.words.size(); ++i) put(block.start + static_cast<uint32_t>(4 * i), block.words[i]);
  const uint32_t after = block.start + static_cast<uint32_t>(kPairBytes * pairs);
  put(after, kLowerB);
  put(after + 4, kUpperNop);

  VuMicro scratch(VuRegs{vf.data(), vi.data(), &acc}, code.data(), kMicroMemoryBytes, data.data(),
                  kMicroMemoryBytes);
  std::vector<Pair> decoded;
  decoded.reserve(pairs);
  for (uint32_t k = 0; k < pairs; ++k) decoded.push_back(scratch.decode(block.start + kPairBytes * k));
  if (!endsInPlace(decoded)) return {};
  return decoded;
}

namespace {

std::string pairName(size_t k) { return text::format("p{}", k); }

// A MAC result of the fast function: the cycle of its pair (from the
// block's start, the first pair at 1) and the variable that holds it.
struct MacWrite {
  int cycle;
  std::string variable;
};

class BlockText {
public:
  BlockText(const std::vector<Pair>& pairs, uint32_t start, std::string_view name)
      : pairs_(pairs), start_(start), name_(name) {
    waits_ = std::any_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.waitQ || p.waitP; });
    branches_ = std::any_of(pairs.begin(), pairs.end(), isBranch);
    ends_ = std::any_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.eBit; });
    for (size_t k = 0; k < pairs.size(); ++k) {
      if (localVuPair(pairs[k])) addVuLocals(pairs[k], macVariable(k), locals_, written_);
    }
    // Only blocks written out in place whole: no handler can fail or end the
    // program, and the branch's target is known.
    const bool allLocal = std::all_of(pairs.begin(), pairs.end(), localVuPair);
    const auto branch = std::find_if(pairs.begin(), pairs.end(), isBranch);
    loops_ = allLocal && !ends_ && branch != pairs.end() &&
             branchTarget(*branch, pcOf(static_cast<size_t>(branch - pairs.begin()))) == start;
  }

  std::string slowFunction() const {
    std::string out = text::format("uint32_t {}_s(VuMicro& m) {{\n", name_);
    out += emitPairLiterals();
    for (size_t k = 0; k < pairs_.size(); ++k) out += emitSlowPair(k);
    return out + emitBlockEnd() + "}\n\n";
  }

  std::string fastFunction();

private:
  const std::vector<Pair>& pairs_;
  uint32_t start_;
  std::string_view name_;
  bool waits_ = false;     // some pair waits for Q or P
  bool branches_ = false;  // the block ends with a branch and its delay slot
  bool ends_ = false;      // the program ends with the block
  VuLocals locals_;        // the registers the fast function holds in variables
  VuLocals written_;       // those of them its pairs write in place
  bool loops_ = false;     // the fast function runs the block again when it branches to its start

  // Generation state of the fast function.
  int cycle_ = 0;   // L: the current pair's cycle from the block's start
  int qLeft_ = 0;   // J: pairs until a Q result started in the block lands (0: none)
  int pLeft_ = 0;   // I: the same for P
  bool divSeen_ = false;
  bool efuSeen_ = false;
  std::deque<MacWrite> macWrites_;  // MAC results not yet written, oldest first
  std::string fast_;

  uint32_t pcOf(size_t k) const { return start_ + static_cast<uint32_t>(kPairBytes * k); }
  // The variable that takes pair k's MAC value in the fast function, if any.
  std::string macVariable(size_t k) const { return upperWritesMac(pairs_[k]) ? text::format("f{}", k) : ""; }
  bool afterBranch(size_t k) const { return std::any_of(pairs_.begin(), pairs_.begin() + k, isBranch); }
  // A branch written out in place defines `take` and `target` itself.
  bool afterHandlerBranch(size_t k) const {
    return std::any_of(pairs_.begin(), pairs_.begin() + k, [](const Pair& p) { return isBranch(p) && !localVuPair(p); });
  }

  // The constant records of the pairs, or (`handlersOnly`) of those whose
  // handlers the fast function calls.
  std::string emitPairLiterals(bool handlersOnly = false) const {
    std::string out;
    for (size_t k = 0; k < pairs_.size(); ++k) {
      if (!handlersOnly || !localVuPair(pairs_[k])) out += emitPairLiteral(pairs_[k], pairName(k));
    }
    return out;
  }

  // What the interpreter does around each pair, by the same calls.
  std::string emitSlowPair(size_t k) const {
    const Pair& p = pairs_[k];
    std::string out = "  m.pairStart();\n";
    if (afterBranch(k)) out += kTakeBranch;
    if (p.waitQ || p.waitP) out += text::format("  m.pairStall({}, {});\n", p.waitQ, p.waitP);
    return out + emitVuPair(p, pairName(k), pcOf(k), "");
  }

  std::string emitBlockEnd() const {
    std::string out = ends_ ? "  m.blockEnded_ = true;\n" : "";
    const uint32_t next = pcOf(pairs_.size());
    if (branches_) return out + text::format("  return take ? target : 0x{:04X}u;\n", next);
    return out + text::format("  return 0x{:04X}u;\n", next);
  }

  // The block's MAC results that are due by the current cycle, oldest first.
  void emitDueMacWrites() {
    while (!macWrites_.empty() && macWrites_.front().cycle + kFlagLatency <= cycle_) {
      fast_ += text::format("  vuops::writeMac(m.r_.vi, {});\n", macWrites_.front().variable);
      macWrites_.pop_front();
    }
  }

  void emitFastPair(size_t k);
  void emitStall(const Pair& p);
};

// A WAITQ or WAITP that waits for a result started in the block: the stall
// is known here. Whatever is awaited, or lands within the stall, arrives.
void BlockText::emitStall(const Pair& p) {
  if (!((p.waitQ && qLeft_ > 0) || (p.waitP && pLeft_ > 0))) return;
  const int stall = std::max(p.waitQ ? qLeft_ : 0, p.waitP ? pLeft_ : 0);
  const auto pass = [&](int& left, bool awaited, std::string_view landing) {
    if (left == 0) return;
    if (!awaited && left > stall) {
      left -= stall;
    } else {
      fast_ += landing;
      left = 0;
    }
  };
  pass(qLeft_, p.waitQ, kLandQ);
  pass(pLeft_, p.waitP, kLandP);
  // Writes from before the block that come due during the stall.
  if (cycle_ < kFlagLatency) fast_ += text::format("  m.settleUpTo(base + {});\n", cycle_ + stall);
  cycle_ += stall;
  emitDueMacWrites();
}

void BlockText::emitFastPair(size_t k) {
  const Pair& p = pairs_[k];
  ++cycle_;
  // Each write queued before the block is due at one of its first four cycles.
  if (cycle_ <= kFlagLatency) fast_ += text::format("  m.settleAt(base + {});\n", cycle_);
  emitDueMacWrites();
  if (qLeft_ > 0 && --qLeft_ == 0) fast_ += kLandQ;
  if (pLeft_ > 0 && --pLeft_ == 0) fast_ += kLandP;
  // Without waits, results pending at entry count down at run time until a
  // new divide or elementary function replaces them.
  if (!waits_) {
    if (!divSeen_) fast_ += "  if (qIn > 0 && --qIn == 0) m.r_.vi[kVuQ] = m.pendingQ_;\n";
    if (!efuSeen_) fast_ += "  if (pIn > 0 && --pIn == 0) m.p_ = m.pendingP_;\n";
  }
  if (afterHandlerBranch(k)) fast_ += kTakeBranch;
  emitStall(p);

  const std::string variable = macVariable(k);
  if (localVuPair(p)) {
    fast_ += emitLocalVuPair(p, pcOf(k), variable);
  } else {
    // The handlers work on the unit's registers.
    fast_ += storeVuLocals(touchedVuLocals(p, written_)) + emitVuPair(p, pairName(k), pcOf(k), variable) +
             loadVuLocals(touchedVuLocals(p, locals_), false);
  }
  if (!variable.empty()) macWrites_.push_back({cycle_, variable});

  // A countdown started by this pair begins with the next one.
  if (!p.iBit) {
    const std::string_view lower = p.lowerName;
    if (const int q = VuMicro::qLatency(p.lo); q != 0 && lower == kLowerDiv) {
      qLeft_ = q;
      divSeen_ = true;
    }
    if (const int latency = VuMicro::pLatency(p.lo); latency != 0 && lower == kLowerGeneric) {
      pLeft_ = latency;
      efuSeen_ = true;
    }
  }
}

// Each line of `text` indented two more spaces.
std::string indented(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end + 1) - at);
    if (line != "\n") out += "  ";
    out += line;
    at += line.size();
  }
  return out;
}

std::string BlockText::fastFunction() {
  std::string out = text::format("uint32_t {}(VuMicro& m) {{\n", name_);
  // Only blocks that wait need the pending delays at entry; they are rare.
  const std::string waitTest = "m.qDelay_ > 0 || m.pDelay_ > 0";
  const std::string countdowns = "  int qIn = m.qDelay_, pIn = m.pDelay_;\n";
  if (waits_) out += text::format("  if ({}) return {}_s(m);\n", waitTest, name_);
  if (!waits_ && !loops_) out += countdowns;
  out += emitPairLiterals(true);
  if (loops_) out += loadVuLocals(locals_, true);

  fast_ = "  const uint64_t base = m.cycle_;\n";
  if (!waits_ && loops_) fast_ += countdowns;
  if (!loops_) fast_ += loadVuLocals(locals_, true);
  for (size_t k = 0; k < pairs_.size(); ++k) emitFastPair(k);
  if (!loops_) fast_ += storeVuLocals(written_);
  fast_ += text::format("  m.instructions += {};\n  m.cycle_ = base + {};\n", pairs_.size(), cycle_);
  // Results not yet due wait in the pipeline for the run loop or the next block.
  for (const MacWrite& w : macWrites_) {
    fast_ += text::format("  m.pendingFlags_[(base + {0}) & 3] = {{base + {1}, {2}, true}};\n", w.cycle,
                          w.cycle + kFlagLatency, w.variable);
  }
  if (divSeen_) {
    fast_ += text::format("  m.qDelay_ = {};\n", qLeft_);
  } else if (!waits_) {
    fast_ += "  m.qDelay_ = qIn;\n";
  }
  if (efuSeen_) {
    fast_ += text::format("  m.pDelay_ = {};\n", pLeft_);
  } else if (!waits_) {
    fast_ += "  m.pDelay_ = pIn;\n";
  }
  if (!loops_) return out + fast_ + emitBlockEnd() + "}\n\n";

  // Taken, the branch returns to the start: the block runs again on the same
  // variables if the run loop would take it there.
  fast_ += text::format("  if (take && round < {}{}) continue;\n", kRoundsPerCall,
                        waits_ ? " && !(" + waitTest + ")" : "");
  fast_ += storeVuLocals(written_) + emitBlockEnd();
  return out + "  for (int round = 1;; ++round) {\n" + indented(fast_) + "  }\n}\n\n";
}

}  // namespace

std::string vuBlockName(uint32_t start, uint64_t hash) { return text::format("vb_{:04X}_{:016X}", start, hash); }

std::string emitVuBlock(const VuBlock& block, std::string_view name) {
  const std::vector<Pair> pairs = decodeVuBlock(block);
  if (pairs.empty()) return {};
  BlockText emitter(pairs, block.start, name);
  std::string out = emitter.slowFunction();
  return out + emitter.fastFunction();
}

}  // namespace recomp
