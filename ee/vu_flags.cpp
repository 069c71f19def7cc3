// The flag pipeline and the Q and P latencies of a VU in micro mode, at pair
// boundaries. A MAC value produced during pair clock c waits in slot c & 3
// and is applied at the start of the pair at clock c + kFlagLatency, so the
// three pairs after its producer still read the older flags. A divide makes
// Q visible 7 or 13 pairs after it issues, an elementary function P after
// its own latency; only WAITQ and WAITP stall for them.
#include <algorithm>
#include <array>
#include <limits>

#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace {

void apply(VuMicro::FlagSlot& slot, uint32_t* vi) {
  vuops::writeMac(vi, slot.value);
  slot.valid = false;
}

// Applies every pending write due at or before `limit`, oldest due first, so
// the newest write is the one the registers keep.
void settleOldestFirst(std::array<VuMicro::FlagSlot, 4>& slots, uint64_t limit, uint32_t* vi) {
  for (;;) {
    VuMicro::FlagSlot* oldest = nullptr;
    for (VuMicro::FlagSlot& slot : slots) {
      if (slot.valid && slot.due <= limit && (oldest == nullptr || slot.due < oldest->due)) oldest = &slot;
    }
    if (oldest == nullptr) return;
    apply(*oldest, vi);
  }
}

// Q and P latencies in pairs by lower special index (0: none).
struct Latency {
  uint8_t q = 0;
  uint8_t p = 0;
};

consteval std::array<Latency, vu::lowerspecial::kCount> makeLatencies() {
  using namespace vu::lowerspecial;
  std::array<Latency, kCount> table{};
  table[kDiv].q = 7;
  table[kSqrt].q = 7;
  table[kRsqrt].q = 13;
  table[kEsadd].p = 11;
  table[kErsadd].p = 18;
  table[kEleng].p = 18;
  table[kErleng].p = 24;
  table[kEatanxy].p = 54;
  table[kEatanxz].p = 54;
  table[kEsum].p = 12;
  table[kEsqrt].p = 12;
  table[kErsqrt].p = 18;
  table[kErcpr].p = 12;
  table[kEsin].p = 29;
  table[kEatan].p = 54;
  table[kEexp].p = 44;
  return table;
}
constexpr std::array<Latency, vu::lowerspecial::kCount> kLatency = makeLatencies();

Latency latencyOf(uint32_t lo) {
  const vu::LowerWord w{lo};
  return w.special() ? kLatency[w.index()] : Latency{};
}

}  // namespace

void VuMicro::delayFlags(uint32_t mac) {
  FlagSlot& slot = pendingFlags_[cycle_ & 3];
  // The write four clocks older leaves now, due or not.
  if (slot.valid) apply(slot, r_.vi);
  slot = {cycle_ + kFlagLatency, mac, true};
}

void VuMicro::settleDue() { settleAt(cycle_); }

void VuMicro::applyFlags(FlagSlot& slot) { apply(slot, r_.vi); }

void VuMicro::settleUpTo(uint64_t cycle) { settleOldestFirst(pendingFlags_, cycle, r_.vi); }

void VuMicro::settleFlags(bool force) {
  settleOldestFirst(pendingFlags_, force ? std::numeric_limits<uint64_t>::max() : cycle_, r_.vi);
}

void VuMicro::pairStart() {
  ++cycle_;
  ++instructions;
  settleAt(cycle_);
  if (qDelay_ > 0 && --qDelay_ == 0) r_.vi[kVuQ] = pendingQ_;
  if (pDelay_ > 0 && --pDelay_ == 0) p_ = pendingP_;
}

void VuMicro::pairStall(bool waitQ, bool waitP) {
  const int qWait = waitQ ? qDelay_ : 0;
  const int pWait = waitP ? pDelay_ : 0;
  if (qWait <= 0 && pWait <= 0) return;
  const int stall = std::max(qWait, pWait);
  // Whatever is awaited, or comes due within the stall, arrives.
  if (qDelay_ > 0) {
    if (waitQ || qDelay_ <= stall) {
      r_.vi[kVuQ] = pendingQ_;
      qDelay_ = 0;
    } else {
      qDelay_ -= stall;
    }
  }
  if (pDelay_ > 0) {
    if (waitP || pDelay_ <= stall) {
      p_ = pendingP_;
      pDelay_ = 0;
    } else {
      pDelay_ -= stall;
    }
  }
  cycle_ += static_cast<uint64_t>(stall);
  settleFlags(false);
}

int VuMicro::qLatency(uint32_t lo) { return latencyOf(lo).q; }
int VuMicro::pLatency(uint32_t lo) { return latencyOf(lo).p; }
