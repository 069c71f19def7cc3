#pragma once
// The IPU on a bench of its own: EE memory, the DMA controller with the IPU
// as the device of channels 3 and 4, and the default matrices the machine
// gives it; commands go through its registers, input through its port or
// channel 4. BitString writes streams as the standard prints codes.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "ee/ipu.h"
#include "ee/memory.h"
#include "support/dma_recorders.h"

namespace testing_support {

namespace ipucmd {
inline constexpr u32 word(Ipu::Command code, u32 fields = 0) { return static_cast<u32>(code) << Ipu::kCommandShift | fields; }
inline constexpr u32 bclr(u32 position) { return word(Ipu::kBclr, position); }
inline constexpr u32 fdec(u32 skip) { return word(Ipu::kFdec, skip); }
// Tables: 0 macroblock_address_increment, 1 macroblock_type, 2 motion_code, 3 dmvector.
inline constexpr u32 vdec(u32 table, u32 skip = 0) { return word(Ipu::kVdec, table << 26 | skip); }
inline constexpr u32 setiq(bool nonIntra, u32 skip = 0) { return word(Ipu::kSetiq, (nonIntra ? 1u << 27 : 0) | skip); }
inline constexpr u32 setvq() { return word(Ipu::kSetvq); }
inline constexpr u32 setth(u32 th0, u32 th1) { return word(Ipu::kSetth, th1 << 16 | th0); }
}  // namespace ipucmd

// Bits most significant first, from strings of '0' and '1' (spaces skipped)
// and whole bytes.
class BitString {
public:
  BitString& bits(const std::string& text) {
    for (char c : text) {
      if (c == '0' || c == '1') push(c == '1');
    }
    return *this;
  }
  BitString& byte(u8 value) {
    for (int b = 7; b >= 0; --b) push(((value >> b) & 1) != 0);
    return *this;
  }
  BitString& bytes(std::initializer_list<u8> values) {
    for (u8 v : values) byte(v);
    return *this;
  }
  BitString& zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) push(false);
    return *this;
  }
  size_t size() const { return count_; }
  // Whole quadwords, the last one filled with zeros.
  std::vector<u8> padded() const {
    std::vector<u8> out = bytes_;
    out.resize((out.size() + 15) / 16 * 16, 0);
    return out;
  }

private:
  void push(bool bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<u8>(0x80 >> (count_ % 8));
    ++count_;
  }
  std::vector<u8> bytes_;
  size_t count_ = 0;
};

// n bits (at most 32) of a byte string from bit `pos`, most significant first.
inline u32 bitsAt(std::span<const u8> bytes, u64 pos, unsigned n) {
  u32 v = 0;
  for (unsigned i = 0; i < n; ++i) {
    const u64 p = pos + i;
    v = v << 1 | ((bytes[p / 8] >> (7 - p % 8)) & 1);
  }
  return v;
}

inline std::vector<u128> quadwordsOf(std::span<const u8> bytes) {
  std::vector<u128> q((bytes.size() + 15) / 16);
  if (!bytes.empty()) std::memcpy(q.data(), bytes.data(), bytes.size());
  return q;
}

struct IpuBench {
  static constexpr u32 kChcrStart = DmaChcr::kStr | DmaChcr::kDir;
  static constexpr u32 kChain = 1u << 2;

  IpuBench() {
    dmac.devices[dma::kIpuFrom] = &ipu;
    dmac.devices[dma::kIpuTo] = &ipu;
    ipu.intraMatrix = mpeg::kDefaultIntraMatrix;
    ipu.nonIntraMatrix.fill(mpeg::kDefaultNonIntraWeight);
  }

  // Through the input FIFO port, a quadword at a time (zero-padded).
  void feed(std::span<const u8> bytes) {
    for (const u128& q : quadwordsOf(bytes)) EXPECT_TRUE(ipu.writeInput(q));
  }
  void feed(const BitString& s) { feed(s.padded()); }

  // RST with the control bits `ctrl`: both FIFOs empty, no command.
  void reset(u32 ctrl = 0) { EXPECT_TRUE(ipu.writeRegister(Ipu::kCtrl, Ipu::kCtrlReset | ctrl)); }
  void command(u32 word) { EXPECT_TRUE(ipu.writeRegister(Ipu::kCmd, word)); }
  u64 reg(u32 address) {
    u64 value = 0;
    EXPECT_TRUE(ipu.readRegister(address, value));
    return value;
  }
  bool busy() { return (reg(Ipu::kCmd) >> 63) != 0; }
  u32 result() { return static_cast<u32>(reg(Ipu::kCmd)); }
  u32 ctrl() { return static_cast<u32>(reg(Ipu::kCtrl)); }
  bool ecd() { return ((ctrl() >> 14) & 1) != 0; }
  bool scd() { return ((ctrl() >> 15) & 1) != 0; }
  u32 position() { return static_cast<u32>(reg(Ipu::kBp)) & 0x7F; }
  // One command that must complete; its DATA field.
  u32 run(u32 word) {
    command(word);
    EXPECT_FALSE(busy()) << std::hex << word;
    return result();
  }

  // Bytes at a DMA address in EE RAM.
  void put(u32 address, std::span<const u8> bytes) {
    if (bytes.empty()) return;
    u8* p = memory.hostPtr(dma::eeAddress(address), static_cast<u32>(bytes.size()));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, bytes.data(), bytes.size());
  }
  void putTag(u32 address, u64 tag) {
    u8 bytes[16] = {};
    std::memcpy(bytes, &tag, sizeof(tag));
    put(address, bytes);
  }
  void setChannel(int channel, u32 offset, u64 value) {
    EXPECT_TRUE(dmac.writeRegister(dma::kChannelBlocks[channel].base + offset, value));
  }
  bool channelRunning(int channel) const { return dmac.channels[channel].chcr.str(); }
  // Channel 4 in chain mode from the tag at `tadr`.
  void startChain(u32 tadr) {
    setChannel(dma::kIpuTo, 0x30, tadr);
    setChannel(dma::kIpuTo, 0x00, kChcrStart | kChain);
  }
  // Channel 4 in normal mode over `quadwords` at `madr`.
  void startNormal(u32 madr, u32 quadwords) {
    setChannel(dma::kIpuTo, 0x10, madr);
    setChannel(dma::kIpuTo, 0x20, quadwords);
    setChannel(dma::kIpuTo, 0x00, kChcrStart);
  }

  Memory memory;
  Dmac dmac{memory};
  Ipu ipu{dmac};
};

}  // namespace testing_support
