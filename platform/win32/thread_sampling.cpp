// A sample suspends the thread, reads the instruction pointer from its
// control registers and resumes it.
#include "platform/thread_sampling.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>

namespace platform {

ThreadHandle currentThreadSampleHandle() {
  HANDLE real = nullptr;
  // GetCurrentThread is a pseudo-handle that means whichever thread uses it, so a real handle is
  // duplicated for use from the sampling thread; failure gives an empty handle.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return {reinterpret_cast<std::intptr_t>(real), 0};
}

bool sampleInstructionAddress(const ThreadHandle& thread, u64& address) {
  // Only one sample is taken at a time across all threads.
  static std::mutex turn;
  const std::lock_guard lock(turn);
  const HANDLE h = reinterpret_cast<HANDLE>(thread.id);
  if (!thread || SuspendThread(h) == static_cast<DWORD>(-1)) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = GetThreadContext(h, &context);
  if (read) address = context.Rip;
  // Resumed whether or not the context was read.
  ResumeThread(h);
  return read;
}

// Holds 1 ms timer resolution for the object's lifetime.
MillisecondTimer::MillisecondTimer() { timeBeginPeriod(1); }
MillisecondTimer::~MillisecondTimer() { timeEndPeriod(1); }

}  // namespace platform
