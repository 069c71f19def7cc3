// Walks the decode tables the way the interpreter dispatches.
#include "ee/r5900_decode.h"

namespace r5900 {

Decoded decode(u32 word) {
  const Instruction i{word};
  const OpGroup* group = &kMainGroup;
  const OpSlot* slot = &(*group)[i];
  while (slot->kind == SlotKind::kGroup) {
    group = slot->group;
    slot = &(*group)[i];
  }
  return {group, slot};
}

}  // namespace r5900
