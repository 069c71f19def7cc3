#pragma once
// The EE-to-IOP link as the EE kernel meets it: the IOP's 2 MiB of RAM, the
// SIF register file, the command packets that SIF DMA drops into the IOP's
// command buffer, and the update the kernel's tick gives the IOP side.
//
// This is the link's first form: it holds IOP RAM and the registers, and its
// update and packet handling have nothing to drive yet (no IOP, no servers).
// Both are virtual so that a bench can stand in for the IOP side.
#include <map>
#include <vector>

#include "common/types.h"

class Cpu;

class Sif {
public:
  static constexpr u32 kIopRamSize = 0x200000;     // 2 MiB
  static constexpr u32 kIopAddressMask = 0x1FFFFF;  // IOP addresses wrap at the RAM size
  static constexpr u32 kCommandBuffer = 0x10000;    // IOP address of the SIF command packet buffer
  // SIF registers with a meaning here.
  static constexpr u32 kRegCommandBuffer = 2;  // IOP address of the command buffer
  static constexpr u32 kRegIopStatus = 4;      // IOP status bits
  static constexpr u32 kIopUp = 0x70000;       // status bits of a running IOP

  Cpu& cpu;
  std::vector<u8> iopRam;           // kIopRamSize bytes, zeroed
  std::map<u32, u32> registers;     // SIF register file; a register never written reads 0

  explicit Sif(Cpu& eeCpu);
  virtual ~Sif();
  Sif(const Sif&) = delete;
  Sif& operator=(const Sif&) = delete;

  // Moves the IOP side forward to the EE clock; called by the EE kernel's tick.
  virtual void update();
  // Handles the packet in the command buffer, which SIF DMA has just written
  // (iopAddress is that buffer's address).
  virtual void command(u32 iopAddress);

  // Host bytes of IOP RAM at address & kIopAddressMask, or null when `size`
  // bytes from there run past the end of IOP RAM.
  u8* iopPtr(u32 address, u32 size);
};
