#pragma once
// What a sampling profiler needs of the system: the instruction address at
// which another thread stands, a fine timer for the sampler's sleeps, and the
// names and source lines of code addresses.
#include <memory>
#include <optional>
#include <string>

#include "common/types.h"
#include "platform/threads.h"

namespace platform {

// A handle of the calling thread with which the sampler may stop it and read
// its instruction address.
ThreadHandle currentThreadSampleHandle();

// Stops the thread for a moment and reads the address of the instruction at
// which it stands. False when the thread cannot be stopped or read (it ended,
// or did not answer in time); the thread then goes on untouched. Sampling is
// one thread at a time: concurrent calls take turns.
bool sampleInstructionAddress(const ThreadHandle& thread, u64& address);

// Raises the system timer's resolution to 1 ms while held, so that a sleep of
// 1 ms lasts about that long.
class MillisecondTimer {
public:
  MillisecondTimer();
  ~MillisecondTimer();
  MillisecondTimer(const MillisecondTimer&) = delete;
  MillisecondTimer& operator=(const MillisecondTimer&) = delete;
};

// The source line of a code address.
struct SourceLine {
  std::string file;      // as the debug information names it, possibly a full path
  u32 line = 0;
  std::string function;  // the innermost function: the inlined one when the address lies in inlined code
};

// What the program's symbols say of a code address.
struct CodeSymbols {
  std::string function;             // the function symbol that contains it; empty when none does
  std::optional<SourceLine> line;   // absent when there is no line information
};

// The symbols of every module loaded in the process, with names undecorated
// and line information, loaded when first asked.
class SymbolTable {
public:
  SymbolTable();
  ~SymbolTable();
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  CodeSymbols lookup(u64 address);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
