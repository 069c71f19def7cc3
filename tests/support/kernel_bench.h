#pragma once
// An EE with its memory, the EE kernel booted on it and a SIF link that only
// records what the kernel hands it. System calls are made the way the SYSCALL
// instruction makes them; EE code is stepped one instruction at a time, and
// the tests tick the kernel themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "iop/sif.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"

namespace testing_support {

// A disc reader with no image, built before the link that reads it.
struct NoDisc {
  Iso9660 noDisc;
};

// The IOP side as the kernel meets it, recording instead of acting.
class RecordingSif : private NoDisc, public Sif {
public:
  struct Command {
    uint32_t address;
    std::vector<uint8_t> packet;  // the command buffer's first 64 bytes when it was called
  };

  explicit RecordingSif(Cpu& eeCpu) : Sif(eeCpu, noDisc) {}

  void update() override { ++updates; }
  void command(uint32_t iopAddress) override {
    const uint8_t* buffer = iopRam.data() + kCommandBuffer;
    commands.push_back({iopAddress, std::vector<uint8_t>(buffer, buffer + kPacketBytes)});
  }

  static constexpr size_t kPacketBytes = 64;
  int updates = 0;
  std::vector<Command> commands;
};

// System call `number` (v1, as the caller writes it) with its arguments,
// made by a SYSCALL at the current pc. Returns v0 of whatever context runs
// afterwards.
inline int64_t systemCall(Cpu& cpu, uint32_t number, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                          uint32_t a3 = 0, uint32_t t0 = 0) {
  using enum r5900::Gpr;
  constexpr uint32_t kSyscallWord = 0x0000000C;
  const auto sext = [](uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); };
  CpuState& s = cpu.s;
  const uint32_t values[][2] = {{kV1, number}, {kA0, a0}, {kA1, a1}, {kA2, a2}, {kA3, a3}, {kT0, t0}};
  for (const auto& [index, value] : values) s.gpr[index].ud[0] = sext(value);
  cpu.interpret(kSyscallWord);  // not counted as an executed instruction
  return static_cast<int64_t>(s.gpr[kV0].ud[0]);
}

// The assembled pieces of tests/fixtures/kernel/snippets.s.
inline const AsmTable& kernelSnippets() {
  static const AsmTable table("kernel-snippets");
  return table;
}

struct KernelBench {
  static constexpr uint32_t kEntry = 0x00100000;    // where the boot thread starts
  static constexpr uint32_t kParams = 0x00004000;   // parameter blocks of CreateThread and CreateSema
  static constexpr uint32_t kSyscallWord = 0x0000000C;
  static constexpr const char* kBootPath = "cdrom0:\\QRMT_582.19;1";
  using enum r5900::Gpr;

  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Memory& mem = *memory;
  Cpu cpu{mem};
  RecordingSif sif{cpu};
  EeKernel kernel{cpu};
  CpuState& s = cpu.s;

  KernelBench() {
    cpu.kernel = &kernel;
    kernel.sif = &sif;
    kernel.boot(kEntry, kBootPath);
  }

  // System call `number` with its arguments; v0 afterwards.
  int64_t call(uint32_t number, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t t0 = 0) {
    return systemCall(cpu, number, a0, a1, a2, a3, t0);
  }

  void step() { cpu.step(); }
  void steps(int count) {
    for (int i = 0; i < count; ++i) step();
  }
  // Steps until pc is `end` (masked to its physical address) or the run stopped.
  int runUntil(uint32_t end, int maxSteps = 200) {
    int steps = 0;
    while (Memory::physical(s.pc) != Memory::physical(end) && steps < maxSteps &&
           cpu.stopReason == StopReason::kRunning) {
      step();
      ++steps;
    }
    EXPECT_EQ(Memory::physical(s.pc), Memory::physical(end)) << "did not reach the address";
    return steps;
  }

  void writeWords(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) mem.write<uint32_t>(address + 4 * static_cast<uint32_t>(i), words[i]);
  }
  // Places the snippet `label` at `address` and returns the address.
  uint32_t place(const std::string& label, uint32_t address) {
    writeWords(address, kernelSnippets().snippet(label));
    return address;
  }

  // CreateThread with a parameter block at kParams; returns v0.
  int64_t createThread(uint32_t entry, int32_t priority, uint32_t stack = 0x00080000, uint32_t stackSize = 0x1000,
                       uint32_t gp = 0x00120000) {
    writeWords(kParams, {0, entry, stack, stackSize, gp, static_cast<uint32_t>(priority)});
    return call(0x20, kParams);
  }
  // CreateSema with a parameter block at kParams; returns v0.
  int64_t createSema(int32_t count, int32_t max = 255, uint32_t attr = 0, uint32_t option = 0) {
    writeWords(kParams, {0, static_cast<uint32_t>(max), static_cast<uint32_t>(count), 0, attr, option});
    return call(0x40, kParams);
  }

  uint64_t reg(int n) const { return s.gpr[n].ud[0]; }
  uint32_t word(uint32_t address) { return mem.read<uint32_t>(address); }
  static uint64_t sext(uint32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }
};

}  // namespace testing_support
