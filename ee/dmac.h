#pragma once
// The EE's DMA controller. A channel runs to its end inside the CHCR write that
// starts it, on the emulation thread: no timing, no cycle stealing, no partial
// progress between instructions. Channels 0-2 hand their data to a sink, the
// IPU channels 3 and 4 let their device pull or push it, the scratchpad
// channels 8 and 9 copy it themselves, and the SIF channels 5-7 move nothing
// (the EE kernel's SIF DMA does their work). At the end of every transfer the
// channel's D_STAT bit is set; raising the interrupt from it is the kernel's
// business.
#include <array>
#include <functional>
#include <string>

#include "ee/dma_channel.h"
#include "ee/dma_sink.h"
#include "common/types.h"

class Memory;

class Dmac {
public:
  // A chain walk reads at most this many tags per start (and the IPU input at
  // most this many per call), so that a looping chain cannot hang the emulation.
  static constexpr u32 kMaxChainTags = 0x100000;
  // One start moves at most this many quadwords (128 MiB, four times EE RAM) in
  // its chain or scratchpad runs: a chain that loops over large data ends here
  // with a fault instead of handing its unit terabytes.
  static constexpr u64 kMaxStartQwords = 0x800000;

  explicit Dmac(Memory& memory);

  // The channel whose register block holds the physical address, and the
  // offset inside that block; -1 when none does.
  static int channelOf(u32 address, u32& offset);

  // Runs the channel; called after a CHCR write with STR set.
  void start(int channel);
  // Hands qwords quadwords at a DMA address to the channel's sink.
  void send(int channel, u32 address, u32 qwords);
  // Reads the DMAtag at TADR into the channel record (IPU and SPR_TO chains).
  bool readTag(int channel);
  // Channel 4 (IPU_TO) feeding the IPU: up to capacity quadwords into buffer;
  // returns the number copied.
  unsigned readIpuInput(u128* buffer, unsigned capacity);
  // The IPU's output to channel 3 (IPU_FROM): returns the quadwords taken.
  unsigned writeIpuOutput(const u128* data, unsigned qwords);

  // The channel and global registers at a physical address; false for an
  // address that is not the controller's (D_STAT belongs to the EE timers).
  bool readRegister(u32 address, u64& value);
  bool writeRegister(u32 address, u64 value);

  std::array<DmaSink*, dma::kChannelCount> sinks{};
  // Called with TADR before every VIF1 source-chain tag.
  std::function<void(u32)> vif1TagHook;
  std::array<DmaDevice*, dma::kChannelCount> devices{};
  std::array<u64, dma::kChannelCount> transfers{};  // transfers finished
  std::array<u64, dma::kChannelCount> qwords{};     // quadwords moved
  std::string error;                                // the first fault, empty while none
  Memory* memory;
  std::array<DmaChannel, dma::kChannelCount> channels{};
  // Stored and read back only: ring buffers, stall control, priority and the
  // DMAE enable are not modelled.
  u32 dCtrl = 0;
  u32 dPcr = 0;
  u32 dSqwc = 0;
  u32 dRbsr = 0;
  u32 dRbor = 0;
  u32 dStadr = 0;

private:
  // Shared end of every transfer: flush the sink, count, clear STR, set D_STAT.
  void finish(int channel);
  // Keeps the first fault text.
  void fail(std::string text);
  // Host pointer of a run of quadwords at a DMA address, null when the whole
  // run is not memory.
  u8* hostRun(u32 address, u64 qwords);
  // Counts a run against the start's bound; false, with the fault recorded,
  // when the run would pass it (nothing of it is then moved).
  bool withinStartBound(int channel, u32 count);

  std::array<u64, dma::kChannelCount> startQwords_{};  // moved in chain and scratchpad runs since the start

  void startDevice(int channel);
  void runSourceChain(int channel);
  void runScratchpad(int channel);
  bool moveScratchpad(int channel, u32 qwords);
};
