#pragma once
// A VIF unit, the front end of a vector unit: it takes a stream of 32-bit
// command words with their data from a DMA channel (or a FIFO port) and
// turns it into writes to the unit's data memory (UNPACK), code memory (MPG)
// and registers, into micro-program starts (MSCAL, MSCALF, MSCNT) and, on
// VIF1, into packets for the GS (DIRECT, DIRECTHL). VIF0 runs on the
// emulation thread, VIF1 on the "graphics (VU1)" thread.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"
#include "ee/dma_sink.h"
#include "ee/vif_code.h"

class VuMicro;

class Vif : public DmaSink {
public:
  // Register windows: VIF0 at 0x10003800, VIF1 0x400 above it.
  static constexpr u32 kRegisterBase = 0x10003800;
  static constexpr u32 kWindowSize = 0x400;

  Vif(int unit, u8* codeMemory, u32 codeSize, u8* dataMemory, u32 dataSize, VuMicro* micro);
  Vif(const Vif&) = delete;
  Vif& operator=(const Vif&) = delete;

  // Four words per quadword, in memory order, then the command loop.
  void write(const u128* data, unsigned qwords) override;
  // A chain tag's upper half: its low word, then its high word.
  void tag(u64 upper) override;
  void flush() override {}

  // The unit's register window; false for an address outside it.
  bool readRegister(u32 address, u64& value) const;
  bool writeRegister(u32 address, u64 value);

  // CYCLE as the command loop uses it: a field of 0 counts as 1.
  u32 readCycle() const { return cl == 0 ? 1 : cl; }
  u32 writeCycle() const { return wl == 0 ? 1 : wl; }
  // The data memory in quadwords (a power of two).
  u32 dataQuadwords() const { return dataSize / sizeof(u128); }

  std::function<void(const u128* data, u32 quadwords)> direct;  // DIRECT target; empty: dropped
  std::string error;   // the first fault; from then on the unit takes nothing
  u64 commands = 0;    // commands executed
  u64 qwords = 0;      // quadwords written by UNPACK
  u64 programs = 0;    // micro programs started
  int unit;
  u8* codeMemory;
  u32 codeSize;
  u8* dataMemory;
  u32 dataSize;
  VuMicro* micro;
  std::vector<u32> fifo;  // words received and not yet consumed
  u32 cl = 1;             // CYCLE: read cycle
  u32 wl = 1;             //        write cycle
  u32 mode = 0;           // MODE: 0 none, 1 offset, 2 difference
  u32 mask = 0;
  std::array<u32, 4> row{};  // R0-R3
  std::array<u32, 4> col{};  // C0-C3
  // Double buffer (VIF1): each program start moves TOPS to TOP and flips TOPS
  // between BASE + OFST and BASE.
  u32 base = 0;
  u32 ofst = 0;
  u32 tops = 0;
  u32 top = 0;
  u32 itops = 0;
  u32 itop = 0;
  u32 dbf = 0;
  u32 mark = 0;
  u32 code = 0;  // the last command word executed
  u32 err = 0;   // stored only
  u32 stat = 0;  // never set

private:
  // Runs what `words` words at `bytes` hold, through the FIFO when it holds
  // the start of a command.
  void feed(const u8* bytes, size_t words);
  // The command loop over words in place; returns how many it consumed.
  size_t execute(const u8* bytes, size_t words);

  std::vector<u128> directCopy_;  // DIRECT data that does not lie on a quadword boundary
  friend struct VifCommands;
};
