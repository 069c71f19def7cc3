#pragma once
// UNPACK: packed vectors from the command's data into VU data memory, with
// the write cycles, the mask, the row and column registers and the offset
// modes. Without mask, with MODE 0 and CL >= WL, one tight kernel per
// format does the work; everything else takes the general path.
#include <cstddef>

#include "common/types.h"
#include "ee/vif_code.h"

class Vif;

namespace vif {

// Data words the UNPACK `code` consumes under the unit's current CYCLE.
size_t unpackWords(const Vif& unit, Code code);
// Unpacks from `data`, which holds unpackWords(unit, code) words.
void unpack(Vif& unit, Code code, const u8* data);
// Whether the fast kernels do this UNPACK.
bool unpackIsFast(const Vif& unit, Code code);

}  // namespace vif
