// The EE kernel's stub code in recompiled form: the generator's text of the
// stub words as the kernel writes them, an entry at every address a stub is
// entered at, and the idle loop, run by the run loop under a booted kernel,
// leaving the machine as the interpreter leaves it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ee/ee_kernel.h"
#include "recomp/function_emitter.h"
#include "recomp/runtime_kernel_stubs.h"
#include "support/ee_machine.h"

namespace {

using testing_support::EeMachine;

TEST(KernelStubs, TheSourceIsTheGeneratorsText) {
  EeMachine m;
  EeKernel kernel(m.cpu);
  kernel.boot(0x00400000, "boot");
  std::ifstream file(std::string(VELMIRE_SOURCE_DIR) + "/recomp/runtime_kernel_stubs.cpp");
  std::stringstream source;
  source << file.rdbuf();
  // Each stub up to the next one (the thread exit's loop included).
  const recomp::CodeRange stubs[] = {{0x80001000, 0x8000100F}, {0x80001010, 0x80001017}, {0x80001020, 0x80001027},
                                     {0x80001030, 0x80001037}};
  for (const recomp::CodeRange& r : stubs) {
    recomp::FunctionEmitter emitter(m.mem, {r.start, {r}});
    std::vector<u32> entryPoints;
    const std::string text = recomp::emitFunction(emitter, entryPoints);
    EXPECT_NE(source.str().find(text.substr(0, text.size() - 1)), std::string::npos) << text;
  }
}

TEST(KernelStubs, EveryStubHasItsEntry) {
  EeMachine m;
  installKernelStubs(m.cpu);
  for (uint32_t stub : {EeKernel::kThreadExitStub, EeKernel::kUserSyscallReturnStub, EeKernel::kIdleLoop,
                        EeKernel::kHandlerReturnStub}) {
    m.jumpTo(stub);
    EXPECT_NE(m.cpu.entryAt(stub), nullptr) << std::hex << stub;
  }
  // The idle loop's delay slot is no entry; nor is anything past the stubs.
  m.jumpTo(EeKernel::kIdleLoop + 4);
  EXPECT_EQ(m.cpu.entryAt(EeKernel::kIdleLoop + 4), nullptr);
  m.jumpTo(Cpu::kStubEntryBase + 4 * Cpu::kStubEntrySlots);
  EXPECT_EQ(m.cpu.entryAt(Cpu::kStubEntryBase + 4 * Cpu::kStubEntrySlots), nullptr);
}

TEST(KernelStubs, TheIdleLoopRunsAsTheInterpreterRunsIt) {
  constexpr uint64_t kLimit = 300;
  EeMachine interpreted, recompiled;
  EeKernel interpretedKernel(interpreted.cpu), recompiledKernel(recompiled.cpu);
  recompiled.cpu.entries.resize(1);  // the stubs come with the game's table
  installKernelStubs(recompiled.cpu);
  for (auto [m, kernel] : {std::pair{&interpreted, &interpretedKernel}, std::pair{&recompiled, &recompiledKernel}}) {
    m->cpu.kernel = kernel;
    kernel->boot(0x00400000, "boot");
    m->jumpTo(EeKernel::kIdleLoop);
    m->cpu.run(kLimit);
    EXPECT_EQ(m->cpu.stopReason, StopReason::kLimit);
  }
  EXPECT_EQ(recompiled.cpu.executed, interpreted.cpu.executed);
  EXPECT_EQ(recompiled.mem.timers.cycles, interpreted.mem.timers.cycles);
  EXPECT_EQ(recompiled.s.pc, interpreted.s.pc);
  EXPECT_EQ(recompiled.s.npc, interpreted.s.npc);
  EXPECT_EQ(recompiled.cpu.idleBranch, interpreted.cpu.idleBranch);
  EXPECT_EQ(interpreted.cpu.interpreted, kLimit);
  EXPECT_EQ(recompiled.cpu.interpreted, 0u);
  EXPECT_GT(recompiled.cpu.recompiledCalls, 0u);
}

}  // namespace
