/*
 * Implements the out-of-line paths of the EE address space: resolving scratchpad, VU memory and
 * out-of-RAM addresses to host bytes, and routing everything else to the register windows. resolve
 * is the one resolver; readSlow, writeSlow, read128 and write128 start from it and fall back to
 * ioRead or ioWrite, which offer a register to the timers first and the graphics object second
 * while keeping per-address statistics. Unmapped accesses and long runs of unanswered reads raise
 * attention so the run loop can react.
 */
#include "ee/memory.h"

#include <algorithm>

#include "common/format.h"
#include "gs/graphics.h"

namespace {

constexpr u64 kVuEnd = u64{Memory::kVuBase} + Memory::kVuSize;

bool inRegisterWindow(u32 p) {
  return (p >= Memory::kIoBase && p < Memory::kIoEnd) || (p >= Memory::kGsIoBase && p < Memory::kGsIoEnd);
}

// Does [begin, end) of the VU window touch [from, to)?
bool overlaps(u64 begin, u64 end, u64 from, u64 to) { return begin < to && from < end; }

}  // namespace

Memory::Memory() : ram(kRamSize), scratchpad(kSprSize), vuMemory(kVuSize) {}

Memory::Place Memory::resolve(u32 addr, u32 len) {
  if (inScratchpad(addr)) {
    // Recognised by the address as the game gives it; masked it would reach
    // the register window.
    const u32 offset = addr & (kSprSize - 1);
    // An access near the end is cut short: addr 0x70003FF8 with len 16 gives offset 0x3FF8 and
    // only 8 bytes inside.
    return {&scratchpad[offset], std::min(len, kSprSize - offset)};
  }
  const u32 b = physical(addr);
  const u64 end = u64{b} + len;
  if (end <= kRamSize) return {&ram[b], len};
  // The whole access must fit in the VU window; one that starts inside and runs past gets null
  // below and takes the register path.
  if (b >= kVuBase && end <= kVuEnd) {
    const u64 offset = b - kVuBase;
    const u64 offsetEnd = end - kVuBase;
    // VU1's memories belong to the "graphics (VU1)" thread while it has work.
    if (graphics != nullptr && overlaps(offset, offsetEnd, kVu1Offset, kVuSize)) graphics->drain();
    // Each unit drops its decoded micro code when its count moves.
    const u64 touchedEnd = std::max(offsetEnd, offset + 1);
    // touchedEnd makes a zero-length range still touch its first byte; reads are counted here as
    // well as writes, since both come through resolve.
    if (overlaps(offset, touchedEnd, kVu1Offset, kVu1DataOffset)) ++vu1CodeWrites;
    if (overlaps(offset, touchedEnd, 0, kVu0CodeSize)) ++vu0CodeWrites;
    return {&vuMemory[offset], len};
  }
  return {nullptr, 0};
}

u8* Memory::hostPtrSlow(u32 addr, u32 len) {
  // A range that runs past the scratchpad's 16 KiB is not memory.
  const Place p = resolve(addr, len);
  return p.inside == len ? p.bytes : nullptr;
}

void Memory::recordUnmapped(bool isWrite, u32 addr, u32 size) {
  // Later errors are dropped, so the message and the attention flag come from the earliest
  // unmapped access.
  if (!error.empty()) return;
  attention = true;
  // A 4-byte read of 0x1F000000 gives "read32 from unmapped 0x1F000000".
  const u32 bits = size * 8;
  error = isWrite ? text::format("write{} to unmapped 0x{:08X}", bits, addr)
                  : text::format("read{} from unmapped 0x{:08X}", bits, addr);
}

u64 Memory::ioRead(u32 addr, u32 size) {
  const u32 p = addr & kPhysicalMask;
  if (!inRegisterWindow(p)) {
    recordUnmapped(false, addr, size);
    return 0;
  }
  // operator[] creates the entry on first touch, so every register ever accessed gets stats.
  RegisterStats& stats = registers[p];
  ++stats.reads;
  u64 value = 0;
  // The timers are asked first; a register both would claim goes to the timers.
  const bool handled = timers.readRegister(p, value) || (graphics != nullptr && graphics->ioRead(p, value));
  if (handled) {
    stats.last = value;
  } else {
    // A game that spins on a register nobody answers never gets anywhere;
    // the run loop stops it once the streak grows too long.
    if (p == lastUnhandledRead) {
      // Attention rises once one address goes unanswered more than kBusyWaitReads times in a row;
      // a read of another address restarts the count at 1.
      if (++unhandledReadStreak > kBusyWaitReads) attention = true;
    } else {
      lastUnhandledRead = p;
      unhandledReadStreak = 1;
    }
    // An unanswered read returns the last value written or returned for that address, zero if
    // none.
    value = stats.last;
  }
  // Narrower reads keep the low bytes, so size 2 masks with 0xFFFF; size 8 is taken apart because
  // shifting a u64 by 64 is undefined.
  return size == 8 ? value : value & ((u64{1} << (size * 8)) - 1);
}

void Memory::ioWrite(u32 addr, u64 value, u32 size) {
  const u32 p = addr & kPhysicalMask;
  if (!inRegisterWindow(p)) {
    recordUnmapped(true, addr, size);
    return;
  }
  // Any register write ends the streak, so only unbroken runs of unanswered reads count.
  lastUnhandledRead = 0;
  unhandledReadStreak = 0;
  RegisterStats& stats = registers[p];
  ++stats.writes;
  // Stored before dispatch, so a later unanswered read returns this value.
  stats.last = value;
  if (timers.writeRegister(p, value)) return;
  if (graphics != nullptr) graphics->ioWrite(p, value, size);
}

u64 Memory::readSlow(u32 addr, u32 size) {
  const Place p = resolve(addr, size);
  if (p.bytes == nullptr) return ioRead(addr, size);
  u64 value = 0;
  // Only the bytes inside host memory are copied; the rest of value stays zero.
  std::memcpy(&value, p.bytes, p.inside);
  return value;
}

void Memory::writeSlow(u32 addr, u64 value, u32 size) {
  const Place p = resolve(addr, size);
  if (p.bytes == nullptr) {
    ioWrite(addr, value, size);
    return;
  }
  std::memcpy(p.bytes, &value, p.inside);
}

void Memory::read128(u32 addr, void* dst) {
  auto* out = static_cast<u8*>(dst);
  if (const Place p = place(addr, 16); p.bytes != nullptr) {
    std::memcpy(out, p.bytes, p.inside);
    // Bytes past the scratchpad's end read as zero.
    std::memset(out + p.inside, 0, 16 - p.inside);
    return;
  }
  if (graphics != nullptr && (addr & kPhysicalMask) == kIpuOutFifo) {
    // A short FIFO read (n below 16) is zero-padded.
    const u32 n = graphics->readIpuOutput(out, 16);
    std::memset(out + n, 0, 16 - n);
    return;
  }
  const u64 low = ioRead(addr, 8);
  const u64 high = ioRead(addr + 8, 8);
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
}

void Memory::write128(u32 addr, const void* src) {
  // Counted once, even when the fallback below makes two register writes.
  ++stores;
  if (const Place p = place(addr, 16); p.bytes != nullptr) {
    std::memcpy(p.bytes, src, p.inside);
    return;
  }
  u128 quadword;
  std::memcpy(&quadword, src, 16);
  if (graphics != nullptr) {
    switch (addr & kPhysicalMask) {
      case kVif0Fifo:
        graphics->writeVif0Fifo(quadword);
        return;
      case kVif1Fifo:
        graphics->pushVu1Record(Graphics::kVif1Data, 0, &quadword, 1);
        return;
      case kGifFifo:
        graphics->pushVu1Record(Graphics::kGifPath3, 0, &quadword, 1);
        return;
      case kIpuInFifo:
        graphics->writeIpuInput(quadword);
        return;
      default:
        break;
    }
  }
  // Any other address, or no graphics object, becomes two 64-bit register writes, low half first.
  ioWrite(addr, quadword.ud[0], 8);
  ioWrite(addr + 8, quadword.ud[1], 8);
}
