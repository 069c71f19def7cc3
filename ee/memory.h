#pragma once
// The EE's physical address space: 32 MiB of main RAM, the 16 KiB scratchpad,
// the 64 KiB VU memory window and the two hardware-register windows. Every
// EE-side access goes through here: the interpreter, recompiled code (through
// the same inline templates, instantiated in the recompiled-code libraries),
// the EE kernel, DMA, SIF and the game hooks. The RAM fast path is inline; the
// scratchpad, VU memory, accesses that run past the end of RAM and the
// registers take the out-of-line slow paths.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "ee/ee_timers.h"
#include "common/types.h"

class Graphics;

// A fixed-size zeroed byte buffer that never moves. calloc takes fresh pages
// that the OS zeroes on first touch, so a buffer costs nothing until used.
class ZeroedBytes {
public:
  explicit ZeroedBytes(size_t size) : bytes_(static_cast<u8*>(std::calloc(size, 1))), size_(size) {
    if (bytes_ == nullptr) throw std::bad_alloc();  // main reports it as a start-up error
  }
  ~ZeroedBytes() { std::free(bytes_); }
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;

  u8* data() { return bytes_; }
  const u8* data() const { return bytes_; }
  size_t size() const { return size_; }
  u8& operator[](size_t i) { return bytes_[i]; }
  const u8& operator[](size_t i) const { return bytes_[i]; }
  u8* begin() { return bytes_; }
  u8* end() { return bytes_ + size_; }
  const u8* begin() const { return bytes_; }
  const u8* end() const { return bytes_ + size_; }

private:
  u8* bytes_;
  size_t size_;
};

struct RegisterStats {
  u64 reads = 0;
  u64 writes = 0;
  u64 last = 0;  // last value written, or last value a device returned
  u64 dropped = 0;  // FIFO port: quadwords its unit could not take
};

class Memory {
public:
  static constexpr u32 kRamSize = 0x2000000;
  static constexpr u32 kSprSize = 0x4000;
  static constexpr u32 kVuSize = 0x10000;

  // Address map (EE addresses as the game uses them; physical = masked).
  static constexpr u32 kSprBase = 0x70000000;      // scratchpad, recognised unmasked
  static constexpr u32 kSprPageMask = ~(kSprSize - 1);
  static constexpr u32 kPhysicalMask = 0x1FFFFFFF;  // KSEG0/KSEG1 and plain views
  static constexpr u32 kUncachedBase = 0x20000000;  // 0x20000000-0x3FFFFFFF: uncached and
  static constexpr u32 kUncachedMask = 0x1FFFFFF;   // uncached-accelerated RAM views
  static constexpr u32 kVuBase = 0x11000000;        // VU0 micro, VU0 data, VU1 micro, VU1 data
  static constexpr u32 kVu1Offset = 0x8000;         // VU1 micro memory and data memory
  static constexpr u32 kVu1DataOffset = 0xC000;
  static constexpr u32 kIoBase = 0x10000000;        // window 1: EE registers and FIFO ports
  static constexpr u32 kIoEnd = 0x10010000;
  static constexpr u32 kGsIoBase = 0x12000000;      // window 2: GS privileged registers
  static constexpr u32 kGsIoEnd = 0x12002000;
  // 128-bit FIFO ports (physical); only these exact addresses are ports.
  static constexpr u32 kVif0Fifo = 0x10004000;
  static constexpr u32 kVif1Fifo = 0x10005000;
  static constexpr u32 kGifFifo = 0x10006000;
  static constexpr u32 kIpuOutFifo = 0x10007000;
  static constexpr u32 kIpuInFifo = 0x10007010;
  // A game that reads one register nobody answers more often than this in a
  // row is spinning on hardware the machine does not have.
  static constexpr u64 kBusyWaitReads = 2'000'000;

  std::unordered_map<u32, RegisterStats> registers;  // per physical register address
  EeTimers timers;
  Graphics* graphics = nullptr;  // receiver of every register not handled here
  u64 stores = 0;                // every store through write<T> and write128
  u64 vu1CodeWrites = 0;         // slow-path accesses that touch VU1 micro memory
  std::string error;             // first memory error; set only while empty
  u32 lastUnhandledRead = 0;     // physical address of the last unanswered register read
  u64 unhandledReadStreak = 0;   // unanswered reads of it in a row
  // Raised when the run loop must look after an instruction: the first
  // memory error, a streak past kBusyWaitReads, a stop reason (Cpu::halt),
  // a moved entry table (Cpu::entriesMoved).
  // One flag keeps the step's common path to a single test.
  bool attention = false;
  ZeroedBytes ram;         // kRamSize bytes
  ZeroedBytes scratchpad;  // kSprSize bytes
  ZeroedBytes vuMemory;    // kVuSize bytes; never moves (VU and VIF units hold pointers into it)

  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Physical address: 0x20000000-0x3FFFFFFF keep 25 bits, the rest 29.
  static u32 physical(u32 addr) {
    return addr - kUncachedBase < kUncachedBase ? addr & kUncachedMask : addr & kPhysicalMask;
  }

  // Host bytes of [addr, addr + len), or null when the range is not memory.
  // Reading through the pointer has no side effects; writes are not counted.
  u8* hostPtr(u32 addr, u32 len) {
    const u32 b = physical(addr);
    if (u64{b} + len <= kRamSize) return &ram[b];
    return hostPtrSlow(addr, len);
  }

  // Loads: T = uint8_t, int8_t, uint16_t, int16_t, uint32_t, uint64_t. No
  // alignment test; never fails (an unmapped address reads 0 and records an error).
  template <typename T>
  T read(u32 addr) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    const u32 b = physical(addr);
    T value;
    if (u64{b} + sizeof(T) <= kRamSize) {
      std::memcpy(&value, &ram[b], sizeof(T));
    } else {
      value = static_cast<T>(readSlow(addr, sizeof(T)));
    }
    return value;
  }

  // Stores: T = uint8_t, uint16_t, uint32_t, uint64_t. Counts the store.
  template <typename T>
  void write(u32 addr, T value) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    ++stores;
    const u32 b = physical(addr);
    if (u64{b} + sizeof(T) <= kRamSize) {
      std::memcpy(&ram[b], &value, sizeof(T));
    } else {
      writeSlow(addr, static_cast<std::make_unsigned_t<T>>(value), sizeof(T));
    }
  }

  // Full resolution: scratchpad, RAM, VU memory (draining the graphics
  // threads before VU1 memory); null for everything else, never an error.
  // For callers that translate an address without touching memory (DMA, SIF,
  // servers), who treat null as their own fault.
  VELMIRE_EXPORT u8* hostPtrSlow(u32 addr, u32 len);

  // 16 bytes: memory, the IPU output FIFO, else two 64-bit register reads.
  VELMIRE_EXPORT void read128(u32 addr, void* dst);
  // 16 bytes, counted as one store: memory, a FIFO port, else two 64-bit
  // register writes.
  VELMIRE_EXPORT void write128(u32 addr, const void* src);

private:
  // The register path; size is 1, 2, 4 or 8.
  VELMIRE_EXPORT u64 ioRead(u32 addr, u32 size);
  VELMIRE_EXPORT void ioWrite(u32 addr, u64 value, u32 size);
  // Everything but the RAM fast path of read<T> and write<T>.
  VELMIRE_EXPORT u64 readSlow(u32 addr, u32 size);
  VELMIRE_EXPORT void writeSlow(u32 addr, u64 value, u32 size);

  static bool inScratchpad(u32 addr) { return (addr & kSprPageMask) == kSprBase; }

  // Where an access lands: `inside` bytes of host memory at `bytes` (RAM,
  // the scratchpad, VU memory), or, with `bytes` null, the register path.
  // `inside` is below the access's length only for an access that starts in
  // the scratchpad and runs past its end: the bytes beyond read as zero and
  // are dropped on write.
  struct Place {
    u8* bytes;
    u32 inside;
  };
  // The one resolver of everything but the RAM fast path; drains the
  // graphics threads before VU1 memory and counts VU1 micro-memory accesses.
  Place resolve(u32 addr, u32 len);
  // resolve() behind the RAM fast path, for the 128-bit accesses.
  Place place(u32 addr, u32 len) {
    const u32 b = physical(addr);
    if (u64{b} + len <= kRamSize) return {&ram[b], len};
    return resolve(addr, len);
  }
  // Keeps the first error text (width in bits, address as the game gave it).
  void recordUnmapped(bool isWrite, u32 addr, u32 size);
};
