// Walks the decode tables the way the interpreter dispatches.
#include "ee/r5900_decode.h"

namespace r5900 {

Decoded decode(u32 word) { return innermost(kMainGroup, Instruction{word}); }

}  // namespace r5900
