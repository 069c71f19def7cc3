// Interrupt calls: handler registration, the INTC and DMAC mask bits, the GS
// IMR and the vsync flag.
#include <algorithm>

#include "ee/ee_kernel_calls.h"
#include "ee/memory.h"

namespace eekernel {
namespace {

std::vector<EeHandler>& handlerList(EeKernel& k, bool dmac) { return dmac ? k.dmacHandlers : k.intcHandlers; }

}  // namespace

template <bool kDmac>
void addHandler(EeKernel& k, const Call& c) {
  // One id counter for both lists.
  const EeHandler h{c.a0, c.a1, c.a3, ++k.handlerId};
  std::vector<EeHandler>& list = handlerList(k, kDmac);
  // a2 < 0 puts the handler last, anything else first.
  if (static_cast<s32>(c.a2) < 0) {
    list.push_back(h);
  } else {
    list.insert(list.begin(), h);
  }
  k.traceCall(kDmac ? "AddDmacHandler" : "AddIntcHandler", "{}, 0x{:08X} -> {}", c.a0, c.a1,
              static_cast<u32>(h.id));
  k.setResult(h.id);
}

template <bool kDmac>
void removeHandler(EeKernel& k, const Call& c) {
  k.traceCall("RemoveHandler", "{}, {}", c.a0, c.a1);
  std::vector<EeHandler>& list = handlerList(k, kDmac);
  const s32 id = static_cast<s32>(c.a1);
  std::erase_if(list, [&](const EeHandler& h) { return h.cause == c.a0 && h.id == id; });
  const auto left = std::count_if(list.begin(), list.end(), [&](const EeHandler& h) { return h.cause == c.a0; });
  k.setResult(static_cast<s32>(left));
}

// EnableIntc, DisableIntc, EnableDmac, DisableDmac: v0 = 1 when the bit was
// clear before, 0 when it was set; a number past the last cause or channel
// gives 1 and changes nothing.
template <bool kDmac, bool kEnable>
void setInterruptMask(EeKernel& k, const Call& c) {
  constexpr u32 kCount = kDmac ? EeKernel::kDmacChannels : EeKernel::kIntcCauses;
  if constexpr (kDmac) {
    k.traceCall(kEnable ? "EnableDmac" : "DisableDmac", "{}", c.a0);
  } else {
    k.traceCall(kEnable ? "EnableIntc" : "DisableIntc", "{}", c.a0);
  }
  if (c.a0 >= kCount) {
    k.setResult(1);
    return;
  }
  u32& mask = kDmac ? k.memory->timers.dmacMask : k.memory->timers.iMask;
  const u32 bit = 1u << c.a0;
  k.setResult((mask & bit) == 0 ? 1 : 0);
  if constexpr (kEnable) {
    mask |= bit;
  } else {
    mask &= ~bit;
  }
}

void gsGetImr(EeKernel& k, const Call&) { k.setResult(static_cast<s32>(static_cast<u32>(k.memory->timers.gsImr))); }

void gsPutImr(EeKernel& k, const Call& c) {
  k.traceCall("GsPutIMR", "0x{:X}", c.a0);
  EeTimers& t = k.memory->timers;
  if (t.onImrWrite) t.onImrWrite();
  t.gsImr = c.a0;
}

void armVsyncFlag(EeKernel& k, const Call& c) {
  k.vsyncFlag = c.a0;
  k.vsyncData = c.a1;
}

template void addHandler<false>(EeKernel&, const Call&);
template void addHandler<true>(EeKernel&, const Call&);
template void removeHandler<false>(EeKernel&, const Call&);
template void removeHandler<true>(EeKernel&, const Call&);
template void setInterruptMask<false, false>(EeKernel&, const Call&);
template void setInterruptMask<false, true>(EeKernel&, const Call&);
template void setInterruptMask<true, false>(EeKernel&, const Call&);
template void setInterruptMask<true, true>(EeKernel&, const Call&);

}  // namespace eekernel
