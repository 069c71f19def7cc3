#pragma once
// Machine time and the EE's interrupt sources: the EE clock, the vblank
// schedule, the interrupt controller (I_STAT, I_MASK), the DMA controller's
// status and mask bits, the GS CSR and IMR bits the EE sees, and the four EE
// timers. Nothing here runs on its own: timers and vblank are brought up to
// the clock lazily, when the kernel ticks or the game reads one of their
// registers.
#include <array>
#include <functional>
#include <vector>

#include "common/types.h"

// One EE timer (T0-T3).
struct EeTimer {
  u32 count = 0;       // COUNT: 16 significant bits
  u32 mode = 0;        // MODE: see the kMode* bits
  u32 comp = 0;        // COMP: 16 bits
  u32 hold = 0;        // HOLD: 16 bits
  u64 lastUpdate = 0;  // EE cycle counted up to, kept on a prescaler boundary

  // MODE bits. The gate bits 2-5 are stored and have no effect.
  static constexpr u32 kModeClock = 0x3;        // EE cycles per tick: 2, 32, 512, one scan line
  static constexpr u32 kModeZeroReturn = 1u << 6;    // ZRET: count returns to 0 on reaching COMP
  static constexpr u32 kModeCountEnable = 1u << 7;   // CUE
  static constexpr u32 kModeCompareIrq = 1u << 8;    // CMPE
  static constexpr u32 kModeOverflowIrq = 1u << 9;   // OVFE
  static constexpr u32 kModeCompareFlag = 1u << 10;  // EQUF: writing 1 clears it
  static constexpr u32 kModeOverflowFlag = 1u << 11; // OVFF: writing 1 clears it
  static constexpr u32 kModeWritable = 0x3FF;
  static constexpr u32 kModeFlags = kModeCompareFlag | kModeOverflowFlag;
};

// Interrupt-controller causes (bit numbers of I_STAT and I_MASK).
namespace intc {
inline constexpr u32 kGs = 0;
inline constexpr u32 kVblankStart = 2;
inline constexpr u32 kVblankEnd = 3;
inline constexpr u32 kTimer0 = 9;  // timers 0-3 are causes 9-12
}  // namespace intc

// Physical addresses of the registers kept here.
namespace eereg {
inline constexpr u32 kTimerBase = 0x10000000;  // timer i at kTimerBase + i * kTimerStride
inline constexpr u32 kTimerStride = 0x800;
inline constexpr u32 kTimerEnd = kTimerBase + 4 * kTimerStride;
inline constexpr u32 kTimerCount = 0x00;  // offsets inside a timer's block
inline constexpr u32 kTimerMode = 0x10;
inline constexpr u32 kTimerComp = 0x20;
inline constexpr u32 kTimerHold = 0x30;
inline constexpr u32 kDStat = 0x1000E010;
inline constexpr u32 kIStat = 0x1000F000;
inline constexpr u32 kIMask = 0x1000F010;
inline constexpr u32 kGsCsr = 0x12001000;
inline constexpr u32 kGsImr = 0x12001010;
}  // namespace eereg

struct EeTimers {
  // Video timings in EE cycles (294,912,000 Hz).
  struct VideoTiming {
    u64 framePeriod;  // vblank start to vblank start
    u64 linePeriod;   // one scan line: timer clock source 3
    u64 vblankEnd;    // cycle of the first vblank end after a (re)start at cycle 0
  };
  static constexpr VideoTiming kPal{5'898'240, 18'874, 6'370'090};   // 50 Hz; vblank 25 lines
  static constexpr VideoTiming kNtsc{4'920'115, 18'743, 5'332'461};  // 59.94 Hz; vblank 22 lines

  static constexpr u64 kNoEvent = ~u64{0};
  static constexpr u32 kIMaskBits = 0x7FFF;
  // Bits of every GS CSR value the EE reads (revision and id fields).
  static constexpr u64 kGsCsrFixedBits = 0x551B0000;
  // GS CSR bits the EE sees.
  static constexpr u64 kCsrSignal = 1u << 0;
  static constexpr u64 kCsrFinish = 1u << 1;
  static constexpr u64 kCsrVsync = 1u << 3;
  static constexpr u64 kCsrField = 1u << 13;
  static constexpr u64 kCsrClearable = 0x1F;  // SIGNAL, FINISH, HSINT, VSINT, EDWINT
  // GS IMR bit that masks the GS cause at vblank start.
  static constexpr u64 kImrVsyncMask = 1u << 11;

  u64 framePeriod = kPal.framePeriod;
  u64 hblankPeriod = kPal.linePeriod;
  u64 cycles = 0;  // the EE clock
  u64 frames = 0;  // vblank starts so far
  u32 iStat = 0;
  u32 iMask = 0;
  u32 dmacStat = 0;  // D_STAT channel status bits 0-9
  u32 dmacMask = 0;  // D_STAT channel mask bits (the register's upper half)
  u64 gsImr = 0x7F00;
  std::function<void()> onImrWrite;                // called before a GS IMR write is stored
  std::vector<std::function<u64()>> eventSources;  // each: EE cycle of its device's next event
  std::function<void()> onFrame;                   // called at every vblank start
  std::array<EeTimer, 4> timers{};
  bool ntsc = false;
  u64 nextVblankStart = kPal.framePeriod;
  u64 nextVblankEnd = kPal.vblankEnd;
  u64 gsCsr = 0;

  // Brings timer `index` up to the clock.
  void updateTimer(int index);
  // Brings all four timers up to the clock, then raises every vblank edge that
  // has passed, in time order, calling onFrame at each vblank start.
  void updateVblank();
  // EE cycle of the earliest enabled event, or kNoEvent.
  u64 nextEvent() const;
  // Switches PAL/NTSC timing (when it differs); the next vblank is a full frame away.
  void setVideoMode(bool ntscTiming);

  // Register reads and writes of the registers kept here (physical address).
  // False when the address is not one of them.
  bool readRegister(u32 address, u64& value);
  bool writeRegister(u32 address, u64 value);

  // EE cycles per tick of a timer in this mode.
  u64 cyclesPerTick(u32 mode) const;
};
