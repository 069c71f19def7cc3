#pragma once
// The GS transfer registers as a game writes them, from their fields.
#include "common/types.h"

namespace testing_support {

inline u64 bitbltbuf(u32 sbp, u32 sbw, u32 spsm, u32 dbp, u32 dbw, u32 dpsm) {
  return u64{sbp} | u64{sbw} << 16 | u64{spsm} << 24 | u64{dbp} << 32 | u64{dbw} << 48 | u64{dpsm} << 56;
}
inline u64 trxpos(u32 ssax, u32 ssay, u32 dsax, u32 dsay) {
  return u64{ssax} | u64{ssay} << 16 | u64{dsax} << 32 | u64{dsay} << 48;
}
inline u64 trxreg(u32 rrw, u32 rrh) { return u64{rrw} | u64{rrh} << 32; }

}  // namespace testing_support
