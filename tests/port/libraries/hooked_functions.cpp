// A recompiled-code library with an entry at each game function the game
// hooks replace, and one beside them; each entry only leaves where it was
// entered.
#include <vector>

#include "recomp/runtime.h"

namespace {
uint32_t leave(Cpu&, uint32_t entry) { return entry; }
}  // namespace

RC_EXPORT_STAMP

extern "C" __declspec(dllexport) void velmireRecompiled(std::vector<rc::Entry>& out) {
  for (uint32_t address :
       {0x435D40u, 0x44D0C0u, 0x46C240u, 0x46E980u, 0x5012A0u, 0x752698u, 0x775328u, 0x799FB8u, 0x400000u}) {
    out.push_back({address, leave});
  }
}
