// Binding IOP code to what it imports. An IRX module calls a library through
// an import table in its own image: a header, the library's name and one
// 8-byte stub per export it uses (a return, then a word whose low half is
// the export number). The linker points each stub at a library another
// module exports, or binds it to the host function standing in for the
// export, or, when there is none, to one that stops the IOP naming it.
#include <cstring>
#include <string>
#include <utility>

#include "common/format.h"
#include "iop/disc_file_handlers.h"
#include "iop/interrupt_handlers.h"
#include "iop/iop_kernel.h"
#include "iop/libsd_handlers.h"
#include "iop/sif.h"
#include "iop/sif_handlers.h"
#include "iop/sysclib_handlers.h"
#include "iop/system_handlers.h"
#include "iop/thread_handlers.h"

namespace {

constexpr u32 kImportMagic = 0x41E00000;
constexpr u32 kImportHeaderWords = 2;  // the magic, then 0
constexpr u32 kLibraryName = 12;       // 8 bytes, NUL-padded
constexpr u32 kLibraryNameSize = 8;
constexpr u32 kFirstEntry = 20;        // stubs of an import table, addresses of an export table
constexpr u32 kStubSize = 8;
constexpr u32 kMinImportTable = 28;    // the header, the name and one stub's first word
constexpr u32 kJumpOpcode = 0x08000000;
constexpr u32 kJumpTargetMask = 0x03FFFFFF;
constexpr u32 kExportNumberMask = 0xFFFF;

}  // namespace

// Libraries in a fixed order, each export in its table's order. A library
// joins with one add*Handlers function in its place here.
void IopKernel::registerHle() {
  constexpr void (*kLibraries[])(IopKernel&) = {
      addThreadHandlers, addSemaphoreHandlers, addInterruptHandlers, addSysmemHandlers,
      addLoadcoreHandlers, addStdioHandlers, addSysclibHandlers, addVblankHandlers,
      addTimerHandlers, addSifmanHandlers, addSifcmdHandlers, addIomanHandlers,
      addCdvdmanHandlers, addLibsdHandlers,
  };
  for (const auto add : kLibraries) add(*this);
}

void IopKernel::linkImports(u32 base, u32 length) {
  if (length < kMinImportTable) return;
  // Only RAM holds code that host functions can be bound into.
  if ((base & kRamSegmentMask) != 0 || hostBlock(base, length) == nullptr) return;
  // A word of IOP memory, 0 outside it: tables are the module's own data.
  auto word = [this](u32 address) {
    const u8* at = hostBlock(address, 4);
    u32 value = 0;
    if (at != nullptr) std::memcpy(&value, at, sizeof value);
    return value;
  };
  auto name = [&](u32 table) {
    std::string text;
    for (u32 i = 0; i < kLibraryNameSize; ++i) {
      const u8* at = hostBlock(table + kLibraryName + i, 1);
      if (at == nullptr || *at == 0) break;
      text += static_cast<char>(*at);
    }
    return text;
  };
  for (u64 c = 0; c + kMinImportTable <= length; c += 4) {
    const u32 table = base + static_cast<u32>(c);
    if (word(table) != kImportMagic || word(table + 4) != 0) continue;
    const std::string library = name(table);
    for (u32 stub = table + kFirstEntry; word(stub) == kReturnInstruction; stub += kStubSize) {
      const s32 number = static_cast<s32>(word(stub + 4) & kExportNumberMask);
      if (const auto exporter = irxLibraries.find(library); exporter != irxLibraries.end()) {
        const u32 target = word(exporter->second + kFirstEntry + 4 * static_cast<u32>(number));
        write32(stub, kJumpOpcode | ((target >> 2) & kJumpTargetMask));  // the second word stays as the delay slot
        continue;
      }
      u32& id = hleLibraries[library][number];
      if (id == 0) {
        // A missing export stops the IOP when called, naming the call's jal.
        std::string entry = text::format("{}#{}", library, number);
        hle.push_back({entry, [this, entry] {
                         if (error.empty()) {
                           fault(text::format("IOP function {} not implemented (called from {})", entry,
                                              symbolize(regs.gpr[IopRegs::kRa] - 8)));
                         }
                       },
                       0});
        id = static_cast<u32>(hle.size());
      }
      hleIndex[(stub & Sif::kIopAddressMask) / 4] = id;
    }
  }
}
