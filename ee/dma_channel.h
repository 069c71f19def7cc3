#pragma once
// The register record of one DMA channel and the layout of its register block.
#include "ee/dma_tag.h"
#include "common/types.h"

enum class DmaMode : u32 { kNormal = 0, kChain = 1, kInterleave = 2, kReserved = 3 };

// CHCR, channel control.
struct DmaChcr {
  u32 bits = 0;

  static constexpr u32 kDir = 1u << 0;  // 1: from memory to the unit
  static constexpr unsigned kModShift = 2;
  static constexpr u32 kModMask = 3;
  static constexpr u32 kTte = 1u << 6;  // tag transfer: the tag's upper half goes to the unit
  static constexpr u32 kTie = 1u << 7;  // a tag with IRQ set ends the chain
  static constexpr u32 kStr = 1u << 8;  // start; stays set while the transfer runs
  static constexpr u32 kWriteMask = 0xFFFFFFFF;

  constexpr bool fromMemory() const { return (bits & kDir) != 0; }
  constexpr DmaMode mode() const { return static_cast<DmaMode>((bits >> kModShift) & kModMask); }
  constexpr bool tte() const { return (bits & kTte) != 0; }
  constexpr bool tie() const { return (bits & kTie) != 0; }
  constexpr bool str() const { return (bits & kStr) != 0; }
  // Bits 16-31 hold bits 16-31 of the last tag read.
  constexpr DmaTag lastTag() const { return DmaTag{bits & DmaTag::kChcrBits}; }
  constexpr void takeTag(DmaTag tag) { bits = (bits & ~DmaTag::kChcrBits) | tag.chcrBits(); }
  // After the last tag's data the chain is over: refe or end, or IRQ with TIE.
  constexpr bool chainEndsAfterData() const {
    const DmaTag tag = lastTag();
    return tag.id() == DmaTagId::kRefe || tag.id() == DmaTagId::kEnd || (tag.irq() && tie());
  }
};

struct DmaChannel {
  DmaChcr chcr;
  u32 madr = 0;
  u32 qwc = 0;   // 16 bits
  u32 tadr = 0;
  u32 asr0 = 0;  // ASR0 and ASR1 are stored only: the chain walk keeps its
  u32 asr1 = 0;  // call stack elsewhere
  u32 sadr = 0;  // scratchpad address, a quadword offset below 16 KiB
  u8 tagEnd = 0;  // the last tag read by Dmac::readTag ends the chain
  u32 returnStack[dma::kCallStackDepth] = {};
  s32 callDepth = 0;
};

namespace dma {

inline constexpr int kChannelCount = 10;
inline constexpr int kVif0 = 0;
inline constexpr int kVif1 = 1;
inline constexpr int kGif = 2;
inline constexpr int kIpuFrom = 3;
inline constexpr int kIpuTo = 4;
inline constexpr int kSif0 = 5;
inline constexpr int kSif1 = 6;
inline constexpr int kSif2 = 7;
inline constexpr int kSprFrom = 8;
inline constexpr int kSprTo = 9;

struct ChannelBlock {
  u32 base;
  const char* unit;
};

// Each channel's 0x100-byte register block.
inline constexpr u32 kBlockSize = 0x100;
inline constexpr ChannelBlock kChannelBlocks[kChannelCount] = {
    {0x10008000, "VIF0"},     {0x10009000, "VIF1"},   {0x1000A000, "GIF"},  {0x1000B000, "IPU_FROM"},
    {0x1000B400, "IPU_TO"},   {0x1000C000, "SIF0"},   {0x1000C400, "SIF1"}, {0x1000C800, "SIF2"},
    {0x1000D000, "SPR_FROM"}, {0x1000D400, "SPR_TO"},
};

struct ChannelRegister {
  u32 offset;
  const char* name;
  u32 writeMask;
  u32& (*field)(DmaChannel&);
};

inline constexpr u32 kChcrOffset = 0x00;
inline constexpr u32 kQwcWriteMask = 0xFFFF;
inline constexpr u32 kSadrWriteMask = 0x3FF0;

inline constexpr ChannelRegister kChannelRegisters[] = {
    {kChcrOffset, "CHCR", DmaChcr::kWriteMask, [](DmaChannel& c) -> u32& { return c.chcr.bits; }},
    {0x10, "MADR", 0xFFFFFFFF, [](DmaChannel& c) -> u32& { return c.madr; }},
    {0x20, "QWC", kQwcWriteMask, [](DmaChannel& c) -> u32& { return c.qwc; }},
    {0x30, "TADR", 0xFFFFFFFF, [](DmaChannel& c) -> u32& { return c.tadr; }},
    {0x40, "ASR0", 0xFFFFFFFF, [](DmaChannel& c) -> u32& { return c.asr0; }},
    {0x50, "ASR1", 0xFFFFFFFF, [](DmaChannel& c) -> u32& { return c.asr1; }},
    {0x80, "SADR", kSadrWriteMask, [](DmaChannel& c) -> u32& { return c.sadr; }},
};

}  // namespace dma
