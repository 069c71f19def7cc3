#pragma once
// The C++ text of one recompiled EE function: its frame (the entry switch
// over its labels and the exits), each instruction's line, and every branch
// translated together with its delay slot. The text returns to the run loop
// at calls, returns, indirect jumps, jumps out of the function, words left
// to the interpreter, the end of each range, and on a back edge when the
// kernel tick is due or the loop is found idle.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"

class Memory;

namespace recomp {

// One range of a function's code; `end` is its last byte (inclusive).
struct CodeRange {
  u32 start = 0;
  u32 end = 0;
};

struct FunctionInfo {
  u32 entry = 0;
  std::vector<CodeRange> ranges;
};

// The check on a back edge: the tick alone (a loop that is long or that
// stores, calls or makes system calls), the idle check, or its repeat form
// for a loop that runs alone.
enum class BackEdgeCheck { kDue, kIdle, kIdleAlone };

class FunctionEmitter {
public:
  FunctionEmitter(Memory& memory, FunctionInfo function);

  Memory& memory;
  FunctionInfo function;  // overlapping ranges merged
  std::set<u32> labels;   // where the function can be entered and its code jumps to

  // Fills `labels`: the entry, the static target of every branch and the
  // address after its delay slot, the address after every word left to the
  // interpreter; only those inside the function and on the word grid of its
  // ranges, where the text prints them.
  void collectLabels();

  // A branch word at `pc` with the word after it as its delay slot.
  std::string emitBranch(u32 word, u32 pc) const;
  // A conditional branch at `pc`: its condition, its delay slot's text and
  // its target.
  std::string emitConditionalBranch(std::string_view condition, bool likely, bool link, u32 pc,
                                    std::string_view slot, u32 target) const;
  // The statement that moves control from the branch at `pc` to `target`.
  std::string emitJumpTarget(u32 target, u32 pc) const;

  // The check of the back edge from `pc` to `target` (at or before it).
  BackEdgeCheck backEdgeCheck(u32 target, u32 pc) const;
  // Whether the branch word at `pc` is a back edge whose check repeats.
  bool repeatsIdleCheck(u32 word, u32 pc) const;
  // Whether the loop from `target` to its back edge at `pc` runs alone:
  // every jump inside it goes forward and stays inside, so that control
  // leaves it only through the back edge's branch not taken or an exit.
  bool runsAlone(u32 target, u32 pc) const;

  // The code word at `address`; zero where no memory is.
  u32 word(u32 address) const;
  bool inside(u64 address) const;
};

// The function's text; `entryPoints` receives its labels in ascending order.
std::string emitFunction(FunctionEmitter& emitter, std::vector<u32>& entryPoints);

}  // namespace recomp
