#include "platform/timing.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>

namespace platform {

void sleepMilliseconds(u32 milliseconds) { Sleep(milliseconds); }

void raiseTimerResolution() {
  // Never lowered again: the frames are paced to the end of the run.
  static std::once_flag raised;
  std::call_once(raised, [] { timeBeginPeriod(1); });
}

}  // namespace platform
