// The kernel's stub words (EeKernel::boot writes them at kStubBase) as the
// EE code generator translates them: one function per stub, in its output
// form, with the table of their entry points.
#include "recomp/runtime_kernel_stubs.h"

#include <bit>

#include "ee/ee_kernel.h"
#include "recomp/runtime.h"

namespace {

static uint32_t f_80001000(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  uint32_t loop_ = 0;  // the back edge whose idle check came last, its loop alone since
  switch (entry) {
    case 0x80001000u: goto L_80001000;
    case 0x80001008u: goto L_80001008;
    default: RC_EXIT(entry);
  }
L_80001000:
  ++n; RC_R(3) = rc::sx32(RC_W(0) + 0x00000023u);
  ++n; RC_SYSCALL(0x0000000Cu, 0x80001004u);
L_80001008:
  { ++n; const bool t_ = RC_R(0) == RC_R(0); ++n;  if (t_) { if (rc::due(c, n) || rc::idleLoop<0x80000000u>(c, n, loop_, 0x80001008u, 4)) RC_EXIT(0x80001008u); goto L_80001008; } }
  loop_ = 0;
  RC_EXIT(0x80001010u);
}

static uint32_t f_80001010(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  switch (entry) {
    case 0x80001010u: goto L_80001010;
    default: RC_EXIT(entry);
  }
L_80001010:
  ++n; RC_R(3) = rc::sx32(RC_W(0) + 0x00007FFFu);
  ++n; RC_SYSCALL(0x0000000Cu, 0x80001014u);
  RC_EXIT(0x80001018u);
}

static uint32_t f_80001020(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  uint32_t loop_ = 0;  // the back edge whose idle check came last, its loop alone since
  switch (entry) {
    case 0x80001020u: goto L_80001020;
    default: RC_EXIT(entry);
  }
L_80001020:
  { ++n; const bool t_ = RC_R(0) == RC_R(0); ++n;  if (t_) { if (rc::due(c, n) || rc::idleLoop<0x80000000u>(c, n, loop_, 0x80001020u, 4)) RC_EXIT(0x80001020u); goto L_80001020; } }
  loop_ = 0;
  RC_EXIT(0x80001028u);
}

static uint32_t f_80001030(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  switch (entry) {
    case 0x80001030u: goto L_80001030;
    default: RC_EXIT(entry);
  }
L_80001030:
  ++n; RC_R(3) = rc::sx32(RC_W(0) + 0x00007FFEu);
  ++n; RC_SYSCALL(0x0000000Cu, 0x80001034u);
  RC_EXIT(0x80001038u);
}

constexpr rc::Entry kStubEntries[] = {
    {EeKernel::kThreadExitStub, f_80001000},
    {EeKernel::kThreadExitStub + 8, f_80001000},
    {EeKernel::kUserSyscallReturnStub, f_80001010},
    {EeKernel::kIdleLoop, f_80001020},
    {EeKernel::kHandlerReturnStub, f_80001030},
};

}  // namespace

void installKernelStubs(Cpu& cpu) {
  for (const rc::Entry& e : kStubEntries) cpu.stubEntries[(e.address - Cpu::kStubEntryBase) / 4] = e.function;
}
