// The micro run loop: one program from its start address until the pair
// after its end bit has run, interpreted pair by pair or in steps through
// compiled blocks, under toward-zero rounding.
#include "common/format.h"
#include "ee/scoped_timer.h"
#include "ee/vu.h"
#include "ee/vu_blocks.h"
#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "ee/vu_types.h"

namespace {

// Interpreted pairs after which a compiled block is looked for again.
constexpr int kLookupInterval = 64;

// Code written behind the unit's back, or newly registered blocks, make
// every decoded pair and block lookup stale.
void noticeCodeChanges(VuMicro& m) {
  if (m.codeWrites_ != nullptr && *m.codeWrites_ != m.seenCodeWrites_) {
    m.seenCodeWrites_ = *m.codeWrites_;
    m.codeChanged();
  }
  const int generation = vuBlockGeneration.load(std::memory_order_acquire);
  if (generation != m.seenBlockGeneration_) {
    m.seenBlockGeneration_ = generation;
    m.codeChanged();
  }
}

// The compiled block that starts at pc, looked up once per code version.
VuBlockFn blockAt(VuMicro& m, uint32_t pc) {
  if (m.blockCache_.empty()) m.blockCache_.resize(m.codeSize_ / 8);
  VuMicro::BlockSlot& slot = m.blockCache_[pc / 8];
  if (slot.version != m.codeVersion_) slot = {m.codeVersion_, m.findBlock(pc)};
  return slot.fn;
}

// A normal end: no flag write is left pending, and the macro machine's Q
// and P are current.
void endProgram(VuMicro& m, uint32_t next) {
  m.endPc_ = next;
  m.settleFlags(true);
  if (!m.landQpAtEnd_) return;
  if (m.qDelay_ > 0) m.r_.vi[kVuQ] = m.pendingQ_;
  if (m.pDelay_ > 0) m.p_ = m.pendingP_;
  m.qDelay_ = 0;
  m.pDelay_ = 0;
}

// Both halves of a pair. The lower half sees the set-aside register as it
// was before the pair, and the upper half's result wins over a lower write
// to it; with the I bit the lower word is loaded into I after the upper half.
void execute(VuMicro& m, const VuMicro::Pair& p, uint32_t pc) {
  if (p.setAside != 0) {
    u128& reg = m.r_.vf[p.setAside];
    const u128 before = reg;
    p.upperOp(m, p);
    const u128 upperResult = reg;
    reg = before;
    p.lowerOp(m, p, pc);
    reg = upperResult;
    return;
  }
  p.upperOp(m, p);
  if (p.iBit) {
    m.r_.vi[kVuI] = p.lo;
  } else {
    p.lowerOp(m, p, pc);
  }
}

}  // namespace

void VuMicro::run(uint32_t start) {
  // The guard is outermost, so that the timer's own arithmetic leaves no
  // trace (not even an inexact flag) in the control register either.
  const TowardZeroRounding rounding;
  const ScopedTimer timer(&busyNs);
  noticeCodeChanges(*this);
  ++programs;

  const uint32_t codeMask = codeSize_ - 1;
  uint32_t pc = start & codeMask & ~7u;
  branchPending_ = false;
  bool tryBlock = true;      // this pair may start a compiled block
  bool inDelaySlot = false;  // the previous pair was a branch
  bool ending = false;       // a pair with the end bit has run
  int sinceLookup = 0;       // interpreted pairs since the last block lookup
  for (uint64_t steps = 1;; ++steps) {
    if (steps > stepLimit) {
      error_ = "micro program did not end";
      return;
    }

    if (tryBlock && !branchPending_ && !ending) {
      sinceLookup = 0;
      if (const VuBlockFn block = blockAt(*this, pc)) {
        pc = block(*this) & codeMask;
        if (!error_.empty()) {
          error_ += text::format(" (in the compiled block before 0x{:04X})", pc);
          return;
        }
        if (blockEnded_) {
          blockEnded_ = false;
          endProgram(*this, pc);
          return;
        }
        inDelaySlot = false;
        continue;
      }
    }

    // Most pairs are decoded already: skip the call.
    const bool current = !pairs_.empty() && pairs_[pc / 8].generation == codeVersion_;
    const Pair& p = current ? pairs_[pc / 8] : decode(pc);
    pairStart();
    // The previous pair's branch takes effect after this one, its delay slot.
    const bool taken = branchPending_;
    const uint32_t target = branchTarget_;
    branchPending_ = false;
    if (p.waitQ || p.waitP) pairStall(p.waitQ, p.waitP);
    execute(*this, p, pc);
    r_.vi[0] = 0;
    if (!error_.empty()) {
      error_ += text::format(" at 0x{:04X}", pc);
      return;
    }

    const bool lookupDue = ++sinceLookup >= kLookupInterval;
    if (lookupDue) sinceLookup = 0;
    tryBlock = inDelaySlot || lookupDue;
    inDelaySlot = !p.iBit && vu::LowerWord{p.lo}.branch();
    const uint32_t next = (taken ? target : pc + 8) & codeMask;
    if (ending) {  // this pair was the end bit's delay slot
      endProgram(*this, next);
      return;
    }
    ending = p.eBit;
    pc = next;
  }
}
