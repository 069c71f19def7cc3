// A recompiled-code library built against other headers: its stamp differs
// from the program's, so the program must not take its entry.
#include <vector>

#include "recomp/runtime.h"

namespace {
uint32_t neverRun(Cpu&, uint32_t entry) { return entry; }
}  // namespace

extern "C" __declspec(dllexport) rc::Stamp velmireStamp() {
  rc::Stamp stamp = rc::kStamp;
  stamp.cpuSize += 16;
  return stamp;
}

extern "C" __declspec(dllexport) void velmireRecompiled(std::vector<rc::Entry>& out) {
  out.push_back({0x400000, neverRun});
}
