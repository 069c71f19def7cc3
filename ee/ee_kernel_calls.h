#pragma once
// What the system call files of the EE kernel share: the arguments of a call,
// the registers they name, and the built-in calls by family (each family in
// its own file). The dispatch and the table of numbers are in
// ee_kernel_syscalls.cpp.
#include "ee/ee_kernel.h"
#include "common/types.h"

namespace eekernel {

// General registers of the kernel's calling convention.
enum Reg : int { kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kT0 = 8, kGp = 28, kSp = 29, kRa = 31 };

// A call's number and its arguments: the low words of a0-a3 and t0.
struct Call {
  u32 number;
  u32 a0, a1, a2, a3, t0;
};

using Handler = void (*)(EeKernel&, const Call&);

// Threads (ee_kernel_threads.cpp).
void createThread(EeKernel&, const Call&);
void deleteThread(EeKernel&, const Call&);
void startThread(EeKernel&, const Call&);
template <bool kRemove>
void exitThread(EeKernel&, const Call&);
void terminateThread(EeKernel&, const Call&);
template <bool kReschedule>
void changeThreadPriority(EeKernel&, const Call&);
template <bool kReschedule>
void rotateThreadReadyQueue(EeKernel&, const Call&);
void getThreadId(EeKernel&, const Call&);
void referThreadStatus(EeKernel&, const Call&);
void sleepThread(EeKernel&, const Call&);
template <bool kReschedule>
void wakeupThread(EeKernel&, const Call&);
void cancelWakeupThread(EeKernel&, const Call&);

// Semaphores (ee_kernel_semaphores.cpp).
void createSema(EeKernel&, const Call&);
void deleteSema(EeKernel&, const Call&);
template <bool kReschedule>
void signalSema(EeKernel&, const Call&);
void waitSema(EeKernel&, const Call&);
void pollSema(EeKernel&, const Call&);
void referSemaStatus(EeKernel&, const Call&);

// Interrupt handlers, INTC and DMAC masks, the GS IMR and the vsync flag
// (ee_kernel_interrupts.cpp).
template <bool kDmac>
void addHandler(EeKernel&, const Call&);
template <bool kDmac>
void removeHandler(EeKernel&, const Call&);
template <bool kDmac, bool kEnable>
void setInterruptMask(EeKernel&, const Call&);
void gsGetImr(EeKernel&, const Call&);
void gsPutImr(EeKernel&, const Call&);
void armVsyncFlag(EeKernel&, const Call&);

// Set-up and configuration (ee_kernel_setup.cpp).
void setGsCrt(EeKernel&, const Call&);
void exitGame(EeKernel&, const Call&);
void setupThread(EeKernel&, const Call&);
void setupHeap(EeKernel&, const Call&);
void endOfHeap(EeKernel&, const Call&);
void setOsdConfigParam(EeKernel&, const Call&);
void getOsdConfigParam(EeKernel&, const Call&);
void getOsdConfigParam2(EeKernel&, const Call&);
void setSyscall(EeKernel&, const Call&);
template <s32 kResult>
void returnConstant(EeKernel& k, const Call&) {
  k.setResult(kResult);
}
inline void noEffect(EeKernel&, const Call&) {}

// SIF DMA and the SIF registers (ee_kernel_sif_dma.cpp).
void sifSetDma(EeKernel&, const Call&);
void sifStopDma(EeKernel&, const Call&);
void sifSetReg(EeKernel&, const Call&);
void sifGetReg(EeKernel&, const Call&);

}  // namespace eekernel
