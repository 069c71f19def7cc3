#include "iop/sif.h"

Sif::Sif(Cpu& eeCpu)
    : cpu(eeCpu), iopRam(kIopRamSize, 0), registers{{kRegCommandBuffer, kCommandBuffer}, {kRegIopStatus, kIopUp}} {}

Sif::~Sif() = default;

// No IOP processor runs yet: there is no IOP time to advance and no reply to send.
void Sif::update() {}

// No RPC server is bound yet: a packet has nobody to answer it.
void Sif::command(u32) {}

u8* Sif::iopPtr(u32 address, u32 size) {
  const u32 offset = address & kIopAddressMask;
  return u64{offset} + size <= kIopRamSize ? &iopRam[offset] : nullptr;
}
