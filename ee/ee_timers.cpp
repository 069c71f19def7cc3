#include "ee/ee_timers.h"

#include <algorithm>
#include <array>

#include "ee/register_table.h"

namespace {

constexpr u32 kCounterRange = 0x10000;  // COUNT is 16 bits
constexpr u32 kCounterMask = kCounterRange - 1;

// Ticks from `count` until it equals COMP; COMP equal to COUNT is a full turn.
u64 ticksToCompare(const EeTimer& t) {
  return t.comp > t.count ? t.comp - t.count : u64{t.comp} + kCounterRange - t.count;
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

namespace {

using Row = RegisterRow<EeTimers>;

int timerAt(u32 address) { return static_cast<int>((address - eereg::kTimerBase) / eereg::kTimerStride); }

// A timer register is read with its timer brought up to the clock.
template <u32 EeTimer::*kField>
u64 readTimer(EeTimers& t, u32 address) {
  const int index = timerAt(address);
  t.updateTimer(index);
  return t.timers[index].*kField;
}

// Writes bring the timer up to the clock first.
EeTimer& updatedTimer(EeTimers& t, u32 address) {
  const int index = timerAt(address);
  t.updateTimer(index);
  return t.timers[index];
}
void writeCount(EeTimers& t, u32 address, u64 value) {
  EeTimer& timer = updatedTimer(t, address);
  timer.count = static_cast<u32>(value) & kCounterMask;
  timer.lastUpdate = t.cycles;
}
void writeMode(EeTimers& t, u32 address, u64 value) {
  EeTimer& timer = updatedTimer(t, address);
  // Writing 1 to EQUF or OVFF clears it; the other bits are replaced.
  const u32 v = static_cast<u32>(value);
  timer.mode = (timer.mode & EeTimer::kModeFlags & ~v) | (v & EeTimer::kModeWritable);
  timer.lastUpdate = t.cycles;
}
template <u32 EeTimer::*kField>
void writeMasked(EeTimers& t, u32 address, u64 value) {
  updatedTimer(t, address).*kField = static_cast<u32>(value) & kCounterMask;
}

u64 readIStat(EeTimers& t, u32) {
  t.updateVblank();
  return t.iStat;
}
void writeIStat(EeTimers& t, u32, u64 value) { t.iStat &= ~static_cast<u32>(value); }  // 1 clears a cause
u64 readIMask(EeTimers& t, u32) { return t.iMask; }
void writeIMask(EeTimers& t, u32, u64 value) {  // 1 toggles a mask bit
  t.iMask ^= static_cast<u32>(value) & EeTimers::kIMaskBits;
}
u64 readGsCsr(EeTimers& t, u32) {
  t.updateVblank();
  return t.gsCsr | EeTimers::kGsCsrFixedBits;
}
void writeGsCsr(EeTimers& t, u32, u64 value) {  // 1 clears SIGNAL, FINISH, HSINT, VSINT, EDWINT
  t.gsCsr &= ~(value & EeTimers::kCsrClearable);
}
u64 readGsImr(EeTimers& t, u32) { return t.gsImr; }
void writeGsImr(EeTimers& t, u32, u64 value) {
  if (t.onImrWrite) t.onImrWrite();
  t.gsImr = value;
}
constexpr u64 kDStatStatusBits = 0xFFFF;  // the low half; the high half holds the mask bits
constexpr unsigned kDStatMaskShift = 16;
u64 readDStat(EeTimers& t, u32) { return u64{t.dmacMask} << kDStatMaskShift | t.dmacStat; }
void writeDStat(EeTimers& t, u32, u64 value) {  // low half: 1 clears a status bit; high half: 1 toggles a mask bit
  t.dmacStat &= ~static_cast<u32>(value & kDStatStatusBits);
  t.dmacMask ^= static_cast<u32>(value >> kDStatMaskShift & kDStatStatusBits);
}

// The registers kept here, in address order. Other offsets of a timer's
// block are not timer registers: they go on to the graphics hub.
constexpr u32 kOneRegister = 1;
constexpr int kTimerRegisters = 4;
constexpr auto kRegisters = [] {
  std::array<Row, 4 * kTimerRegisters + 5> rows{};
  size_t n = 0;
  for (u32 timer = 0; timer < 4; ++timer) {
    const u32 base = eereg::kTimerBase + timer * eereg::kTimerStride;
    rows[n++] = {base + eereg::kTimerCount, kOneRegister, readTimer<&EeTimer::count>, writeCount};
    rows[n++] = {base + eereg::kTimerMode, kOneRegister, readTimer<&EeTimer::mode>, writeMode};
    rows[n++] = {base + eereg::kTimerComp, kOneRegister, readTimer<&EeTimer::comp>, writeMasked<&EeTimer::comp>};
    rows[n++] = {base + eereg::kTimerHold, kOneRegister, readTimer<&EeTimer::hold>, writeMasked<&EeTimer::hold>};
  }
  rows[n++] = {eereg::kDStat, kOneRegister, readDStat, writeDStat};
  rows[n++] = {eereg::kIStat, kOneRegister, readIStat, writeIStat};
  rows[n++] = {eereg::kIMask, kOneRegister, readIMask, writeIMask};
  rows[n++] = {eereg::kGsCsr, kOneRegister, readGsCsr, writeGsCsr};
  rows[n++] = {eereg::kGsImr, kOneRegister, readGsImr, writeGsImr};
  return rows;
}();
static_assert(inAddressOrder<EeTimers>(kRegisters));

}  // namespace

bool EeTimers::readRegister(u32 address, u64& value) {
  const Row* row = findRegister<EeTimers>(kRegisters, address);
  if (row == nullptr) return false;
  value = row->read(*this, address);
  return true;
}

bool EeTimers::writeRegister(u32 address, u64 value) {
  const Row* row = findRegister<EeTimers>(kRegisters, address);
  if (row == nullptr) return false;
  row->write(*this, address, value);
  return true;
}
