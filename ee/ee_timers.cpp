#include "ee/ee_timers.h"

#include <algorithm>

namespace {

constexpr u32 kCounterRange = 0x10000;  // COUNT is 16 bits
constexpr u32 kCounterMask = kCounterRange - 1;

// Ticks from `count` until it equals COMP; COMP equal to COUNT is a full turn.
u64 ticksToCompare(const EeTimer& t) {
  return t.comp > t.count ? t.comp - t.count : u64{t.comp} + kCounterRange - t.count;
}

// Timer i's block and the offset inside it, or false for another address.
bool timerRegister(u32 address, int& index, u32& offset) {
  if (address < eereg::kTimerBase || address >= eereg::kTimerEnd) return false;
  index = static_cast<int>((address - eereg::kTimerBase) / eereg::kTimerStride);
  offset = (address - eereg::kTimerBase) % eereg::kTimerStride;
  return true;
}

}  // namespace

u64 EeTimers::cyclesPerTick(u32 mode) const {
  switch (mode & EeTimer::kModeClock) {
    case 0: return 2;    // bus clock
    case 1: return 32;   // bus clock / 16
    case 2: return 512;  // bus clock / 256
    default: return hblankPeriod;
  }
}

void EeTimers::updateTimer(int index) {
  EeTimer& t = timers[index];
  if ((t.mode & EeTimer::kModeCountEnable) == 0) {
    t.lastUpdate = cycles;
    return;
  }
  const u64 perTick = cyclesPerTick(t.mode);
  const u64 elapsed = cycles - t.lastUpdate;
  u64 ticks = elapsed / perTick;
  t.lastUpdate = cycles - elapsed % perTick;
  const u32 irq = 1u << (intc::kTimer0 + index);
  const bool zeroReturn = (t.mode & EeTimer::kModeZeroReturn) != 0;
  while (ticks > 0) {
    // Once both flags that can still change are set, nothing but COUNT moves:
    // the rest of the run is plain modular arithmetic.
    if ((t.mode & EeTimer::kModeCompareFlag) != 0) {
      if (zeroReturn && t.count < t.comp) {
        t.count = static_cast<u32>((t.count + ticks) % t.comp);  // counts 0 .. COMP-1
        return;
      }
      // COMP 0 with ZRET: the compare falls on the wrap itself, no overflow.
      if ((zeroReturn && t.comp == 0) || (!zeroReturn && (t.mode & EeTimer::kModeOverflowFlag) != 0)) {
        t.count = static_cast<u32>((t.count + ticks) & kCounterMask);
        return;
      }
    }
    const u64 toCompare = ticksToCompare(t);
    const u64 toOverflow = kCounterRange - t.count;
    const u64 step = std::min({ticks, toCompare, toOverflow});
    t.count += static_cast<u32>(step);
    ticks -= step;
    if (step == toCompare) {
      // Each cause is raised once per flag: the game clears EQUF before the
      // timer raises its compare interrupt again.
      if ((t.mode & EeTimer::kModeCompareIrq) != 0 && (t.mode & EeTimer::kModeCompareFlag) == 0) iStat |= irq;
      t.mode |= EeTimer::kModeCompareFlag;
      if (zeroReturn) t.count = 0;
    }
    if (t.count >= kCounterRange) {
      if ((t.mode & EeTimer::kModeOverflowIrq) != 0 && (t.mode & EeTimer::kModeOverflowFlag) == 0) iStat |= irq;
      t.mode |= EeTimer::kModeOverflowFlag;
      t.count &= kCounterMask;
    }
  }
}

void EeTimers::updateVblank() {
  for (int i = 0; i < 4; ++i) updateTimer(i);
  while (cycles >= nextVblankStart || cycles >= nextVblankEnd) {
    if (nextVblankEnd < nextVblankStart) {
      iStat |= 1u << intc::kVblankEnd;
      nextVblankEnd += framePeriod;
      continue;
    }
    iStat |= 1u << intc::kVblankStart;
    gsCsr = (gsCsr ^ kCsrField) | kCsrVsync;
    if ((gsImr & kImrVsyncMask) == 0) iStat |= 1u << intc::kGs;
    ++frames;
    nextVblankStart += framePeriod;
    if (onFrame) onFrame();
  }
}

u64 EeTimers::nextEvent() const {
  u64 result = kNoEvent;
  if ((iMask & (1u << intc::kVblankStart)) != 0) result = nextVblankStart;
  if ((iMask & (1u << intc::kVblankEnd)) != 0) result = std::min(result, nextVblankEnd);
  for (const auto& source : eventSources) result = std::min(result, source());
  for (int i = 0; i < 4; ++i) {
    const EeTimer& t = timers[i];
    if ((t.mode & EeTimer::kModeCountEnable) == 0 || (iMask & (1u << (intc::kTimer0 + i))) == 0) continue;
    u64 ticks = kNoEvent;
    if ((t.mode & EeTimer::kModeCompareIrq) != 0) ticks = ticksToCompare(t);
    if ((t.mode & EeTimer::kModeOverflowIrq) != 0) ticks = std::min<u64>(ticks, kCounterRange - t.count);
    if (ticks != kNoEvent) result = std::min(result, t.lastUpdate + ticks * cyclesPerTick(t.mode));
  }
  return result;
}

void EeTimers::setVideoMode(bool ntscTiming) {
  if (ntscTiming == ntsc) return;
  ntsc = ntscTiming;
  const VideoTiming& timing = ntsc ? kNtsc : kPal;
  framePeriod = timing.framePeriod;
  hblankPeriod = timing.linePeriod;
  nextVblankStart = cycles + timing.framePeriod;
  nextVblankEnd = cycles + timing.vblankEnd;
}

bool EeTimers::readRegister(u32 address, u64& value) {
  int index;
  u32 offset;
  if (timerRegister(address, index, offset)) {
    const EeTimer& t = timers[index];
    switch (offset) {
      case eereg::kTimerCount: updateTimer(index); value = t.count; return true;
      case eereg::kTimerMode: updateTimer(index); value = t.mode; return true;
      case eereg::kTimerComp: updateTimer(index); value = t.comp; return true;
      case eereg::kTimerHold: updateTimer(index); value = t.hold; return true;
      default: return false;
    }
  }
  switch (address) {
    case eereg::kIStat: updateVblank(); value = iStat; return true;
    case eereg::kIMask: value = iMask; return true;
    case eereg::kGsCsr: updateVblank(); value = gsCsr | kGsCsrFixedBits; return true;
    case eereg::kGsImr: value = gsImr; return true;
    case eereg::kDStat: value = u64{dmacMask} << 16 | dmacStat; return true;
    default: return false;
  }
}

bool EeTimers::writeRegister(u32 address, u64 value) {
  int index;
  u32 offset;
  if (timerRegister(address, index, offset)) {
    updateTimer(index);
    EeTimer& t = timers[index];
    const u32 v = static_cast<u32>(value);
    switch (offset) {
      case eereg::kTimerCount:
        t.count = v & kCounterMask;
        t.lastUpdate = cycles;
        return true;
      case eereg::kTimerMode:
        // Writing 1 to EQUF or OVFF clears it; the other bits are replaced.
        t.mode = (t.mode & EeTimer::kModeFlags & ~v) | (v & EeTimer::kModeWritable);
        t.lastUpdate = cycles;
        return true;
      case eereg::kTimerComp: t.comp = v & kCounterMask; return true;
      case eereg::kTimerHold: t.hold = v & kCounterMask; return true;
      default: return false;
    }
  }
  switch (address) {
    case eereg::kIStat:  // writing 1 clears a cause
      iStat &= ~static_cast<u32>(value);
      return true;
    case eereg::kIMask:  // writing 1 toggles a mask bit
      iMask ^= static_cast<u32>(value) & kIMaskBits;
      return true;
    case eereg::kGsCsr:  // writing 1 clears SIGNAL, FINISH, HSINT, VSINT, EDWINT
      gsCsr &= ~(value & kCsrClearable);
      return true;
    case eereg::kGsImr:
      if (onImrWrite) onImrWrite();
      gsImr = value;
      return true;
    case eereg::kDStat:  // low half: 1 clears a status bit; high half: 1 toggles a mask bit
      dmacStat &= ~static_cast<u32>(value & 0xFFFF);
      dmacMask ^= static_cast<u32>(value >> 16 & 0xFFFF);
      return true;
    default:
      return false;
  }
}
