#pragma once
// Why a run ended. The first reason stored wins everywhere in the machine
// (Cpu::halt); the stop report prints its text.
#include "common/types.h"

enum class StopReason : u32 {
  kRunning = 0,
  kUnimplemented = 1,  // an instruction or system call the machine does not carry out
  kBreak = 2,          // BREAK and the register traps
  kMemoryFault = 3,
  kGameExited = 4,
  kIdle = 5,      // every thread waits and nothing can wake one
  kBusyWait = 6,  // spinning on a register that no device answers
  kLimit = 7,     // instruction or frame limit reached
};

inline const char* stopReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::kRunning: return "running";
    case StopReason::kUnimplemented: return "unimplemented instruction or syscall";
    case StopReason::kBreak: return "break/trap";
    case StopReason::kMemoryFault: return "memory fault";
    case StopReason::kGameExited: return "game exited";
    case StopReason::kIdle: return "idle: every thread is waiting";
    case StopReason::kBusyWait: return "busy-waiting on a hardware register";
    case StopReason::kLimit: return "instruction limit reached";
  }
  return "?";
}
