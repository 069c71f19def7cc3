#include "ee/r5900_decode_cache.h"

#include "ee/cpu.h"

namespace r5900 {

// Every entry starts as word 0 (SLL, the NOP) with its step.
DecodeCache::DecodeCache() : entries_(std::make_unique<Entry[]>(kEntries)) {
  const Entry nop{decode(0).slot->step, 0};
  for (u32 k = 0; k < kEntries; ++k) entries_[k] = nop;
}

Step DecodeCache::refill(u32 pc, u32 word) {
  Entry& entry = entries_[(pc >> 2) & kIndexMask];
  entry = {decode(word).slot->step, word};
  return entry.step;
}

void DecodeCache::refillAndStep(Cpu& cpu, u32 word, u32 chain) {
  cpu.decoded.refill(cpu.s.pc, word)(cpu, word, chain);
}

}  // namespace r5900
