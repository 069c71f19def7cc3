#pragma once
// The steps of the instruction words the interpreter ran lately, by address.
// The run loop takes a word's step from here instead of walking the decode
// tables each time (three tables deep for a COP1 arithmetic word). An entry
// holds a word with the step of decode()'s slot for it and serves only while
// the word fetched is that same word, so code written over is decoded afresh
// and nothing ever needs invalidating.
#include <memory>

#include "common/types.h"
#include "ee/r5900_decode.h"

namespace r5900 {

class DecodeCache {
public:
  static constexpr u32 kEntries = 1u << 14;  // one per word of 64 KiB of code
  static constexpr u32 kIndexMask = kEntries - 1;

  DecodeCache();

  // decode(word)'s step: `word` is the instruction fetched at `pc`. A word
  // not in the cache gets the step that decodes it into the cache first.
  Step step(u32 pc, u32 word) const {
    const Entry& entry = entries_[(pc >> 2) & kIndexMask];
    return entry.word == word ? entry.step : &refillAndStep;
  }

private:
  struct Entry {
    Step step;
    u32 word;
  };

  // Decodes `word` into pc's entry; its step.
  Step refill(u32 pc, u32 word);

  // A Step: the cache's entry for `word` at the Cpu's pc made, then its step
  // taken. A step of its own keeps the decoding out of the other steps,
  // which then only ever jump to the next.
  static void refillAndStep(Cpu& cpu, u32 word, u32 chain);

  std::unique_ptr<Entry[]> entries_;
};

}  // namespace r5900
