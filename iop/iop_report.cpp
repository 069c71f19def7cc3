// The IOP's lines in the stop report: how much IOP code ran, where every
// thread stands and which host functions were called how often.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"

namespace {

// Indexed by the numeric value of IopThreadState, so its order has to follow that enum's.
constexpr std::array<const char*, 7> kStateWords = {"ready", "sleep", "delay", "sema", "vblank", "rpc loop", "dormant"};

}  // namespace

std::vector<std::string> IopKernel::statusReport() const {
  std::vector<std::string> lines;
  lines.push_back(text::format("{} instructions, {} kernel calls", instructions, kernelCalls));
  for (size_t i = 0; i < threads.size(); ++i) {
    const IopThread& t = threads[i];
    if (!t.used) continue;
    // The running thread's registers are live in regs; its saved context only shows where it last
    // switched out.
    const IopRegs& r = static_cast<int>(i) == current ? regs : t.context;
    const std::string wait = t.state == IopThreadState::kSema ? text::format(" #{}", t.waitId) : std::string();
    // Threads are numbered from 1, one more than their index, and only a semaphore wait adds its
    // id, as in "sema #3".
    lines.push_back(text::format("thread {} prio {} {}{} pc {} ra {}", i + 1, t.priority,
                                 kStateWords[static_cast<size_t>(t.state)], wait, symbolize(r.pc),
                                 symbolize(r.gpr[IopRegs::kRa])));
  }
  std::vector<const HleEntry*> called;
  for (const HleEntry& e : hle) {
    if (e.calls != 0) called.push_back(&e);
  }
  // Most called first; stable_sort keeps ties in registration order, so counts 2, 5, 2 come out as
  // the 5, then both 2s as registered.
  std::stable_sort(called.begin(), called.end(), [](const HleEntry* a, const HleEntry* b) { return a->calls > b->calls; });
  std::string counts;
  for (const HleEntry* e : called) counts += text::format("{} x{}  ", e->name, e->calls);
  lines.push_back(std::move(counts));
  return lines;
}
