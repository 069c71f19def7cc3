#pragma once
// The VU block compiler's code generator: a block of micro code becomes two
// C++ functions of a VuMicro& that return the pc the program continues at.
// The slow one ("_s") makes the interpreter's per-pair bookkeeping calls;
// the fast one works the cycle count, the delayed MAC writes and the Q and
// P countdowns out here, keeps the block's MAC results and the registers its
// pairs work on in local variables (recomp/vu_local_pair.h), and hands over to the slow one when a block that waits for Q or P is
// entered with a result still pending. Both leave the unit as interpreting
// the pairs one by one would.
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "ee/vu.h"
#include "ee/vu_block_collection.h"

namespace recomp {

// One block to compile, as the collection holds it: its first pair's byte
// address in micro memory and its code, two words a pair in memory order
// (the lower word first). vuBlockWordsHash gives the hash the run-time
// registry looks it up by.
using VuBlock = VuBlockWords;

// "vb_SSSS_HHHHHHHHHHHHHHHH" from the start and the code hash; the slow
// function adds "_s".
std::string vuBlockName(uint32_t start, uint64_t hash);

// The block's pairs as a scratch unit decodes them: its code alone in a
// zeroed 16 KiB micro memory, followed by an unconditional branch, so that
// the decoder keeps the flags of any pair whose results may be read after
// the block. None when the block cannot be compiled (below).
std::vector<VuMicro::Pair> decodeVuBlock(const VuBlock& block);

// Both functions of the block, the slow one first, or an empty text when the
// block cannot be compiled: it has no pairs or an odd word, an unaligned
// start, does not fit in a 16 KiB micro memory with one pair to spare, or
// holds a branch or an end bit anywhere but on its second-to-last pair (the
// pair after either must be the block's last; an end bit on the last pair
// counts only when the pair before has none, as the program then ends there
// anyway).
std::string emitVuBlock(const VuBlock& block, std::string_view name);

}  // namespace recomp
