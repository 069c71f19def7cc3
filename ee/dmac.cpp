#include "ee/dmac.h"

#include <array>
#include <utility>

#include "ee/dma_address.h"
#include "common/format.h"
#include "ee/memory.h"
#include "ee/register_table.h"

namespace {

using Row = RegisterRow<Dmac>;

// A channel register by its offset in the channel's block, where registers
// lie a quadword apart; null where the block has none: those offsets read as
// 0 and ignore writes.
constexpr u32 kRegisterStride = 16;
constexpr auto kChannelRegisterAt = [] {
  std::array<const dma::ChannelRegister*, dma::kBlockSize / kRegisterStride> at{};
  for (const dma::ChannelRegister& r : dma::kChannelRegisters) at[r.offset / kRegisterStride] = &r;
  return at;
}();
const dma::ChannelRegister* channelRegister(u32 offset) {
  return offset % kRegisterStride == 0 ? kChannelRegisterAt[offset / kRegisterStride] : nullptr;
}

template <int kChannel>
u64 readChannel(Dmac& d, u32 address) {
  const dma::ChannelRegister* r = channelRegister(address - dma::kChannelBlocks[kChannel].base);
  return r ? r->field(d.channels[kChannel]) : 0;
}

template <int kChannel>
void writeChannel(Dmac& d, u32 address, u64 value) {
  const dma::ChannelRegister* r = channelRegister(address - dma::kChannelBlocks[kChannel].base);
  if (r == nullptr) return;
  u32& field = r->field(d.channels[kChannel]);
  field = (field & ~r->writeMask) | (static_cast<u32>(value) & r->writeMask);
  if (r->offset == dma::kChcrOffset && d.channels[kChannel].chcr.str()) d.start(kChannel);
}

// The controller's own registers are stored and read back only.
template <u32 Dmac::*kField>
u64 readGlobal(Dmac& d, u32) { return d.*kField; }
template <u32 Dmac::*kField>
void writeGlobal(Dmac& d, u32, u64 value) { d.*kField = static_cast<u32>(value); }

template <int kChannel>
constexpr Row channelBlock() {
  return {dma::kChannelBlocks[kChannel].base, dma::kBlockSize, readChannel<kChannel>, writeChannel<kChannel>};
}
template <u32 address, u32 Dmac::*kField>
constexpr Row global() {
  constexpr u32 kOneRegister = 1;
  return {address, kOneRegister, readGlobal<kField>, writeGlobal<kField>};
}

// In address order: the channels' blocks, then D_CTRL, D_PCR, D_SQWC,
// D_RBSR, D_RBOR and D_STADR. D_STAT (0x1000E010) is kept by the EE timers.
constexpr Row kRegisters[] = {
    channelBlock<dma::kVif0>(),    channelBlock<dma::kVif1>(),   channelBlock<dma::kGif>(),
    channelBlock<dma::kIpuFrom>(), channelBlock<dma::kIpuTo>(),  channelBlock<dma::kSif0>(),
    channelBlock<dma::kSif1>(),    channelBlock<dma::kSif2>(),   channelBlock<dma::kSprFrom>(),
    channelBlock<dma::kSprTo>(),
    global<0x1000E000, &Dmac::dCtrl>(),  global<0x1000E020, &Dmac::dPcr>(),  global<0x1000E030, &Dmac::dSqwc>(),
    global<0x1000E040, &Dmac::dRbsr>(),  global<0x1000E050, &Dmac::dRbor>(), global<0x1000E060, &Dmac::dStadr>(),
};
static_assert(inAddressOrder<Dmac>(kRegisters));

bool validChannel(int channel) { return channel >= 0 && channel < dma::kChannelCount; }

}  // namespace

Dmac::Dmac(Memory& mem) : memory(&mem) {}

int Dmac::channelOf(u32 address, u32& offset) {
  // The channels' blocks are the first rows of the table, in channel order.
  const Row* row = findRegister<Dmac>(kRegisters, address);
  if (row == nullptr || row >= kRegisters + dma::kChannelCount) return -1;
  offset = address - row->base;
  return static_cast<int>(row - kRegisters);
}

bool Dmac::readRegister(u32 address, u64& value) {
  const Row* row = findRegister<Dmac>(kRegisters, address);
  if (row == nullptr) return false;
  value = row->read(*this, address);
  return true;
}

bool Dmac::writeRegister(u32 address, u64 value) {
  const Row* row = findRegister<Dmac>(kRegisters, address);
  if (row == nullptr) return false;
  row->write(*this, address, value);
  return true;
}

void Dmac::fail(std::string text) {
  if (error.empty()) error = std::move(text);
}

u8* Dmac::hostRun(u32 address, u64 count) {
  const u32 ee = dma::eeAddress(address);
  const u64 bytes = count * dma::kQword;
  // Memory resolves a scratchpad access by its first byte; a run that starts
  // in the scratchpad must fit in it as a whole.
  if (dma::isScratchpad(address) && (ee & dma::kScratchpadOffsetMask) + bytes > Memory::kSprSize) return nullptr;
  if (bytes > Memory::kRamSize) return nullptr;  // longer than any memory there is
  return memory->hostPtr(ee, static_cast<u32>(bytes));
}

bool Dmac::withinStartBound(int channel, u32 count) {
  if (startQwords_[channel] + count > kMaxStartQwords) {
    fail(text::format("DMA ch{} moves more than {} qwords in one start", channel, kMaxStartQwords));
    return false;
  }
  startQwords_[channel] += count;
  return true;
}

void Dmac::finish(int channel) {
  if (DmaSink* sink = sinks[channel]) sink->flush();
  ++transfers[channel];
  channels[channel].chcr.bits &= ~DmaChcr::kStr;
  memory->timers.dmacStat |= 1u << channel;
}

void Dmac::send(int channel, u32 address, u32 count) {
  if (count == 0) return;
  const u8* data = hostRun(address, count);
  if (!data) {
    fail(text::format("DMA ch{} reads unmapped 0x{:08X} ({} qwords)", channel, address, count));
    return;
  }
  qwords[channel] += count;
  if (DmaSink* sink = sinks[channel]) sink->write(reinterpret_cast<const u128*>(data), count);
}

void Dmac::start(int channel) {
  if (!validChannel(channel)) return;
  DmaChannel& c = channels[channel];
  startQwords_[channel] = 0;
  switch (channel) {
    case dma::kIpuFrom:
    case dma::kIpuTo:
      startDevice(channel);
      return;
    case dma::kSprFrom:
    case dma::kSprTo:
      runScratchpad(channel);
      finish(channel);
      return;
    case dma::kSif0:
    case dma::kSif1:
    case dma::kSif2:
      // The EE kernel's SIF DMA moves this data; the channel only finishes.
      finish(channel);
      return;
    default:
      break;
  }
  if (c.chcr.mode() == DmaMode::kNormal) {
    send(channel, c.madr, c.qwc);
    c.madr += c.qwc * dma::kQword;
    c.qwc = 0;
  } else if (c.chcr.mode() == DmaMode::kChain && c.chcr.fromMemory()) {
    runSourceChain(channel);
  } else {
    fail(text::format("DMA ch{} mode {} dir {} not supported", channel, static_cast<u32>(c.chcr.mode()),
                      c.chcr.fromMemory() ? 1 : 0));
  }
  finish(channel);
}
