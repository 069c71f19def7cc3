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

u8* Memory::hostPtrSlow(u32 addr, u32 len) {
  if (inScratchpad(addr)) {
    // Recognised by the address as the game gives it; masked it would reach
    // the register window. A range that runs past the 16 KiB is not memory.
    const u32 offset = addr & (kSprSize - 1);
    return u64{offset} + len <= kSprSize ? &scratchpad[offset] : nullptr;
  }
  const u32 b = physical(addr);
  const u64 end = u64{b} + len;
  if (end <= kRamSize) return &ram[b];
  if (b >= kVuBase && end <= kVuEnd) {
    const u64 offset = b - kVuBase;
    const u64 offsetEnd = end - kVuBase;
    // VU1's memories belong to the "graphics (VU1)" thread while it has work.
    if (graphics != nullptr && overlaps(offset, offsetEnd, kVu1Offset, kVuSize)) graphics->drain();
    // VU1 drops its decoded micro code when this count moves.
    if (overlaps(offset, std::max(offsetEnd, offset + 1), kVu1Offset, kVu1DataOffset)) ++vu1CodeWrites;
    return &vuMemory[offset];
  }
  return nullptr;
}

void Memory::recordUnmapped(bool isWrite, u32 addr, u32 size) {
  if (!error.empty()) return;
  attention = true;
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
  RegisterStats& stats = registers[p];
  ++stats.reads;
  u64 value = 0;
  const bool handled = timers.readRegister(p, value) || (graphics != nullptr && graphics->ioRead(p, value));
  if (handled) {
    stats.last = value;
  } else {
    // A game that spins on a register nobody answers never gets anywhere;
    // the run loop stops it once the streak grows too long.
    if (p == lastUnhandledRead) {
      if (++unhandledReadStreak > kBusyWaitReads) attention = true;
    } else {
      lastUnhandledRead = p;
      unhandledReadStreak = 1;
    }
    value = stats.last;
  }
  return size == 8 ? value : value & ((u64{1} << (size * 8)) - 1);
}

void Memory::ioWrite(u32 addr, u64 value, u32 size) {
  const u32 p = addr & kPhysicalMask;
  if (!inRegisterWindow(p)) {
    recordUnmapped(true, addr, size);
    return;
  }
  lastUnhandledRead = 0;
  unhandledReadStreak = 0;
  RegisterStats& stats = registers[p];
  ++stats.writes;
  stats.last = value;
  if (timers.writeRegister(p, value)) return;
  if (graphics != nullptr) graphics->ioWrite(p, value);
}

void Memory::readScratchpadEnd(u32 addr, void* dst, u32 size) const {
  const u32 offset = addr & (kSprSize - 1);
  const u32 inside = std::min(size, kSprSize - offset);
  std::memset(dst, 0, size);
  std::memcpy(dst, &scratchpad[offset], inside);
}

void Memory::writeScratchpadEnd(u32 addr, const void* src, u32 size) {
  const u32 offset = addr & (kSprSize - 1);
  const u32 inside = std::min(size, kSprSize - offset);
  std::memcpy(&scratchpad[offset], src, inside);
}

u64 Memory::readSlow(u32 addr, u32 size) {
  u64 value = 0;
  if (const u8* ptr = hostPtrSlow(addr, size)) {
    std::memcpy(&value, ptr, size);
  } else if (inScratchpad(addr)) {
    readScratchpadEnd(addr, &value, size);
  } else {
    value = ioRead(addr, size);
  }
  return value;
}

void Memory::writeSlow(u32 addr, u64 value, u32 size) {
  if (u8* ptr = hostPtrSlow(addr, size)) {
    std::memcpy(ptr, &value, size);
  } else if (inScratchpad(addr)) {
    writeScratchpadEnd(addr, &value, size);
  } else {
    ioWrite(addr, value, size);
  }
}

void Memory::read128(u32 addr, void* dst) {
  if (const u8* ptr = hostPtr(addr, 16)) {
    std::memcpy(dst, ptr, 16);
    return;
  }
  if (inScratchpad(addr)) {
    readScratchpadEnd(addr, dst, 16);
    return;
  }
  auto* out = static_cast<u8*>(dst);
  if (graphics != nullptr && (addr & kPhysicalMask) == kIpuOutFifo) {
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
  ++stores;
  if (u8* ptr = hostPtr(addr, 16)) {
    std::memcpy(ptr, src, 16);
    return;
  }
  if (inScratchpad(addr)) {
    writeScratchpadEnd(addr, src, 16);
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
  ioWrite(addr, quadword.ud[0], 8);
  ioWrite(addr + 8, quadword.ud[1], 8);
}
