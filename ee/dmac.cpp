/*
 * Maps register accesses in the DMA controller's address range onto the channel blocks and the
 * controller's global registers, and runs transfers. A write to a channel's CHCR with STR set
 * calls start, which resets that channel's per-start quadword budget and routes by channel: IPU
 * channels to their device, scratchpad channels to the scratchpad copy, SIF channels straight to
 * finish, and the rest to a normal send or a source-chain walk. Every transfer the shown code runs
 * ends in finish, which clears STR and sets the channel's bit in the timers' D_STAT. Errors
 * collect in one message through fail.
 */
#include "ee/dmac.h"

#include <utility>

#include "ee/dma_address.h"
#include "common/format.h"
#include "ee/memory.h"

namespace {

// field is a pointer to member, so readRegister and writeRegister reach the named Dmac field
// through one table.
struct GlobalRegister {
  u32 address;
  const char* name;
  u32 Dmac::*field;
};

// The controller's own registers; D_STAT (0x1000E010) is kept by the EE timers.
constexpr GlobalRegister kGlobalRegisters[] = {
    {0x1000E000, "D_CTRL", &Dmac::dCtrl}, {0x1000E020, "D_PCR", &Dmac::dPcr},
    {0x1000E030, "D_SQWC", &Dmac::dSqwc}, {0x1000E040, "D_RBSR", &Dmac::dRbsr},
    {0x1000E050, "D_RBOR", &Dmac::dRbor}, {0x1000E060, "D_STADR", &Dmac::dStadr},
};

const dma::ChannelRegister* channelRegister(u32 offset) {
  for (const dma::ChannelRegister& r : dma::kChannelRegisters)
    if (r.offset == offset) return &r;
  return nullptr;
}

const GlobalRegister* globalRegister(u32 address) {
  for (const GlobalRegister& r : kGlobalRegisters)
    if (r.address == address) return &r;
  return nullptr;
}

bool validChannel(int channel) { return channel >= 0 && channel < dma::kChannelCount; }

}  // namespace

Dmac::Dmac(Memory& mem) : memory(&mem) {}

// The unsigned subtraction makes one comparison test both bounds: 0x10008010 gives offset 0x10 on
// channel 0, while 0x10007FF0 wraps to a huge value and is skipped.
int Dmac::channelOf(u32 address, u32& offset) {
  for (int ch = 0; ch < dma::kChannelCount; ++ch) {
    const u32 base = dma::kChannelBlocks[ch].base;
    if (address - base < dma::kBlockSize) {
      offset = address - base;
      return ch;
    }
  }
  return -1;
}

bool Dmac::readRegister(u32 address, u64& value) {
  u32 offset = 0;
  if (const int ch = channelOf(address, offset); ch >= 0) {
    const dma::ChannelRegister* r = channelRegister(offset);
    // An offset inside a channel block that names no register reads as 0, but the access is still
    // claimed.
    value = r ? r->field(channels[ch]) : 0;
    return true;
  }
  if (const GlobalRegister* r = globalRegister(address)) {
    value = this->*(r->field);
    return true;
  }
  return false;
}

bool Dmac::writeRegister(u32 address, u64 value) {
  u32 offset = 0;
  if (const int ch = channelOf(address, offset); ch >= 0) {
    if (const dma::ChannelRegister* r = channelRegister(offset)) {
      u32& field = r->field(channels[ch]);
      // Only the mask's bits change: writing 0x12345 to QWC stores 0x2345 and keeps the field's
      // upper bits.
      field = (field & ~r->writeMask) | (static_cast<u32>(value) & r->writeMask);
      // Any CHCR write that leaves STR set starts the channel again, even if it was already
      // running.
      if (offset == dma::kChcrOffset && channels[ch].chcr.str()) start(ch);
    }
    return true;
  }
  if (const GlobalRegister* r = globalRegister(address)) {
    this->*(r->field) = static_cast<u32>(value);
    return true;
  }
  return false;
}

// Only the first failure is kept; later messages are dropped.
void Dmac::fail(std::string text) {
  if (error.empty()) error = std::move(text);
}

u8* Dmac::hostRun(u32 address, u64 count) {
  const u32 ee = dma::eeAddress(address);
  const u64 bytes = count * dma::kQword;
  // Memory resolves a scratchpad access by its first byte; a run that starts
  // in the scratchpad must fit in it as a whole.
  if (dma::isScratchpad(address) && (ee & dma::kScratchpadOffsetMask) + bytes > Memory::kSprSize) return nullptr;
  // This bound also keeps the u32 cast below from truncating the byte count.
  if (bytes > Memory::kRamSize) return nullptr;  // longer than any memory there is
  return memory->hostPtr(ee, static_cast<u32>(bytes));
}

// The count is added only when it fits, so a failed check leaves the budget as it was.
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
  // A zero count neither looks up memory nor counts; an unmapped run fails without adding to
  // qwords.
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
  // MADR advances and QWC clears even when send failed.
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
  // Runs after a failed mode too, so STR never stays set here.
  finish(channel);
}
