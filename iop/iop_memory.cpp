/*
 * Out-of-line side of IOP memory access. read8 to write32 forward to the inline load and store
 * templates, which decode an address to a host pointer or else call readFault or writeFault. A
 * fault keeps only its first message and sets leaveRun, so the first bad access is the one
 * reported.
 */
#include "iop/iop_memory.h"

#include <utility>

#include "common/format.h"

namespace iopmem {

void readFault(IopKernel& k, unsigned bits, u32 address) {
  if (k.error.empty()) k.fault(text::format("IOP read{} at 0x{:08X} (pc 0x{:08X})", bits, address, k.regs.pc));
}

void writeFault(IopKernel& k, unsigned bits, u32 address) {
  if (k.error.empty()) k.fault(text::format("IOP write{} at 0x{:08X} (pc 0x{:08X})", bits, address, k.regs.pc));
}

}  // namespace iopmem

u8 IopKernel::read8(u32 address) { return load<u8>(address); }
u16 IopKernel::read16(u32 address) { return load<u16>(address); }
u32 IopKernel::read32(u32 address) { return load<u32>(address); }
void IopKernel::write8(u32 address, u8 value) { store(address, value); }
void IopKernel::write16(u32 address, u16 value) { store(address, value); }
void IopKernel::write32(u32 address, u32 value) { store(address, value); }

// Reads byte by byte and stops at a NUL, at a byte outside both windows, or after kStringLimit
// bytes; none of these faults, so an unterminated string comes back cut short.
std::string IopKernel::readString(u32 address) {
  std::string text;
  for (u32 k = 0; k < kStringLimit; ++k) {
    const u8* at = iopmem::decode(*this, address + k, 1);
    if (at == nullptr || *at == 0) break;
    text += static_cast<char>(*at);
  }
  return text;
}

u8* IopKernel::hostBlock(u32 address, u32 size) { return iopmem::decode(*this, address, size); }

void IopKernel::fault(std::string text) {
  if (error.empty()) error = std::move(text);
  leaveRun = true;  // the run ends before its next step
}
