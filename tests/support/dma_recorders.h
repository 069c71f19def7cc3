#pragma once
// DMA sinks and devices that keep what the controller handed them, and a bench
// that holds the Memory and the controller with one recording sink per channel.
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "ee/memory.h"

namespace testing_support {

// Every call in order: a write with its quadwords (copied), a tag with its
// upper half, a flush.
class RecordingSink : public DmaSink {
public:
  struct Event {
    enum Kind { kWrite, kTag, kFlush } kind;
    std::vector<u64> data;  // kWrite: the quadwords as 64-bit halves, low first; kTag: the upper half
    bool operator==(const Event&) const = default;
    friend void PrintTo(const Event& e, std::ostream* os) {
      *os << (e.kind == kWrite ? "write" : e.kind == kTag ? "tag" : "flush") << std::hex;
      for (u64 v : e.data) *os << " 0x" << v;
    }
  };

  void write(const u128* data, unsigned qwords) override {
    Event e{Event::kWrite, std::vector<u64>(std::size_t{qwords} * 2)};
    std::memcpy(e.data.data(), data, std::size_t{qwords} * 16);
    events.push_back(std::move(e));
  }
  void tag(u64 upper) override { events.push_back({Event::kTag, {upper}}); }
  void flush() override { events.push_back({Event::kFlush, {}}); }

  // All written quadwords' low halves, in order (tests put a marker there).
  std::vector<u64> writtenLows() const {
    std::vector<u64> lows;
    for (const Event& e : events)
      if (e.kind == Event::kWrite)
        for (std::size_t i = 0; i < e.data.size(); i += 2) lows.push_back(e.data[i]);
    return lows;
  }
  std::vector<u64> tags() const {
    std::vector<u64> uppers;
    for (const Event& e : events)
      if (e.kind == Event::kTag) uppers.push_back(e.data[0]);
    return uppers;
  }
  int flushes() const {
    int n = 0;
    for (const Event& e : events) n += e.kind == Event::kFlush;
    return n;
  }

  std::vector<Event> events;
};

// Counts what it is handed without keeping it, for transfers of many mebibytes.
class CountingSink : public DmaSink {
public:
  void write(const u128*, unsigned count) override { qwords += count; }
  void tag(u64) override {}
  void flush() override {}

  u64 qwords = 0;
};

// Keeps the channels it was started with and runs an action on each start
// (the way the IPU pulls or pushes its data at once).
class RecordingDevice : public DmaDevice {
public:
  void start(unsigned channel) override {
    starts.push_back(channel);
    if (onStart) onStart(channel);
  }

  std::vector<unsigned> starts;
  std::function<void(unsigned)> onStart;
};

// The DMA tag's low 64 bits.
inline u64 dmaTag(DmaTagId id, u32 qwc, u32 addr = 0, bool irq = false) {
  return u64{qwc & 0xFFFF} | u64{static_cast<u32>(id)} << 28 | (irq ? u64{1} << 31 : 0) | u64{addr} << 32;
}

struct DmaBench {
  static constexpr u32 kChcrStart = DmaChcr::kStr | DmaChcr::kDir;
  static constexpr u32 kChain = 1u << 2;
  static constexpr u32 kInterleave = 2u << 2;

  DmaBench() {
    // Sinks where the machine has them: VIF0, VIF1 and GIF.
    for (int ch : {dma::kVif0, dma::kVif1, dma::kGif}) dmac.sinks[ch] = &sinks[ch];
  }

  // A quadword whose low half is `low` and high half `high`, at a DMA address.
  void putQword(u32 address, u64 low, u64 high = 0) {
    u8* p = memory.hostPtr(dma::eeAddress(address), 16);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &low, 8);
    std::memcpy(p + 8, &high, 8);
  }
  // count quadwords at address, their low halves first, first + 1, ...
  void putRun(u32 address, u32 count, u64 first) {
    for (u32 i = 0; i < count; ++i) putQword(address + i * 16, first + i);
  }
  u64 lowAt(u32 address) { return halfAt(address, 0); }
  u64 highAt(u32 address) { return halfAt(address, 8); }
  u64 halfAt(u32 address, u32 offset) {
    u64 half = 0;
    std::memcpy(&half, memory.hostPtr(dma::eeAddress(address), 16) + offset, 8);
    return half;
  }

  u32 reg(int channel, u32 offset) {
    u64 value = 0;
    EXPECT_TRUE(dmac.readRegister(dma::kChannelBlocks[channel].base + offset, value));
    return static_cast<u32>(value);
  }
  void setReg(int channel, u32 offset, u64 value) {
    EXPECT_TRUE(dmac.writeRegister(dma::kChannelBlocks[channel].base + offset, value));
  }
  void start(int channel, u32 chcr) { setReg(channel, 0x00, chcr); }
  bool dStat(int channel) const { return (memory.timers.dmacStat >> channel) & 1; }

  Memory memory;
  Dmac dmac{memory};
  RecordingSink sinks[dma::kChannelCount];
};

}  // namespace testing_support
