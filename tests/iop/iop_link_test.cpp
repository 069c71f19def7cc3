// The import linker over the import tables of iop-kernel and over tables
// written by hand: stubs bound to host functions, to missing exports that
// stop the IOP, and to libraries that loaded modules export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "ee/cpu.h"
#include "iop/iop_kernel.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;

constexpr u32 kTable = 0x180000;  // hand-written tables, far from the program

// Looks up the host binding of the word at address: masking to 21 bits folds segment addresses
// onto RAM, and the result is 0 when nothing is bound, else one more than the index into hle,
// which is why the checks below use id - 1.
u32 bound(IopKernelMachine& x, u32 address) { return x.k.hleIndex[(address & 0x1FFFFF) / 4]; }

TEST(IopLink, StubsOfKnownExportsBindToTheirHostFunctions) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  struct Case {
    const char* stub;
    const char* library;
    s32 number;
  };
  // Each case pairs a stub in the program with the library and export number its import table
  // names, so the bound entry must be named library#number, e.g. thbase#4 for CreateThread.
  const Case cases[] = {{"CreateThread", "thbase", 4}, {"iWakeupThread", "thbase", 26}, {"PollSema", "thsemap", 9},
                        {"WaitVblankEnd", "vblank", 5}, {"QueryIntrContext", "intrman", 23}};
  for (const Case& c : cases) {
    const u32 id = bound(x, x.fn(c.stub));
    ASSERT_NE(id, 0u) << c.stub;
    EXPECT_EQ(x.k.hle[id - 1].name, text::format("{}#{}", c.library, c.number)) << c.stub;
    EXPECT_EQ(bound(x, x.fn(c.stub) + 4), 0u) << "the stub's second word stays unbound";
  }
}

// thbase#99 links; a call stops the run naming the caller's jal, and a
// second import of it shares its entry.
TEST(IopLink, AMissingExportStopsTheRunWhenCalled) {
  // The whole check runs twice, once calling through each of the two imports of thbase#99, so the
  // shared entry is reached from either stub.
  for (const u32 second : {0u, 1u}) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    const u32 id = bound(x, x.fn("MissingExport"));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(bound(x, x.fn("MissingExportAgain")), id);
    // The library map holds the same id both stubs are bound to.
    EXPECT_EQ(x.k.hleLibraries.at("thbase").at(99), id);
    EXPECT_TRUE(x.k.error.empty()) << "linking alone is no fault";
    x.started("call_missing", 8, second);
    x.advance(8000);
    const u32 jal = x.jalTo(x.fn("call_missing"), x.fn(second ? "MissingExportAgain" : "MissingExport"));
    ASSERT_NE(jal, 0u);
    // The address in the text is the jal inside call_missing that targets the chosen stub, not the
    // stub itself.
    const std::string error = text::format("IOP function thbase#99 not implemented (called from 0x{:08X})", jal);
    EXPECT_EQ(x.k.error, error);
    EXPECT_EQ(x.m.cpu.stopReason, StopReason::kUnimplemented);
    // stopDetail starts with the same text followed by a space and an opening bracket; what comes
    // after is not checked.
    EXPECT_EQ(x.m.cpu.stopDetail.substr(0, error.size() + 2), error + " [") << x.m.cpu.stopDetail;
    // The first call stops the run, so the entry counts exactly one call.
    EXPECT_EQ(x.k.hle[id - 1].calls, 1u);
  }
}

// A table of one stub needs 28 bytes: the header, the name and the stub.
TEST(IopLink, LengthsBelow28BytesAreNotScanned) {
  IopKernelMachine x;
  const u32 words[] = {0x41E00000, 0, 0x101, 0x61626874, 0x00006573, 0x03E00008, 0x24000005, 0};  // "thbase"
  for (const u32 length : {27u, 28u}) {
    // Each length gets its own table, 27 at 0x181B00 and 28 at 0x181C00, so a binding made for one
    // cannot show up when the other is checked.
    const u32 table = kTable + 0x100 * length;
    // All eight words are written for both lengths; only the length handed to linkImports differs.
    for (u32 i = 0; i < 8; ++i) x.k.write32(table + 4 * i, words[i]);
    x.k.linkImports(table, length);
    // Offset 20 is the stub, after the 12-byte header and the 8-byte name; it is bound only when
    // the scan accepts the 28-byte length.
    EXPECT_EQ(bound(x, table + 20) != 0, length == 28) << length;
  }
}

// A library a loaded module registered wins: the stub jumps into its code.
TEST(IopLink, ALibraryOfALoadedModuleIsJumpedTo) {
  IopKernelMachine x;
  constexpr u32 kExports = 0x190000;
  constexpr u32 kFunction = 0x191230;
  // Export entries start 20 bytes into the library's table, one word each, so export 2 lives at
  // 0x19001C.
  x.k.write32(kExports + 20 + 4 * 2, kFunction);  // export 2
  x.k.irxLibraries["thbase"] = kExports;
  const u32 words[] = {0x41E00000, 0, 0x101, 0x61626874, 0x00006573, 0x03E00008, 0x24000002, 0x03E00008, 0x24000004, 0};
  for (u32 i = 0; i < 10; ++i) x.k.write32(kTable + 4 * i, words[i]);
  // 40 bytes covers the header, the name and two stubs.
  x.k.linkImports(kTable, 40);
  // The stub's first word becomes a jump: 0x08000000 | (0x191230 >> 2) = 0x0806448C.
  EXPECT_EQ(x.k.read32(kTable + 20), 0x08000000u | (kFunction >> 2));
  EXPECT_EQ(x.k.read32(kTable + 24), 0x24000002u) << "the delay slot stays";
  // The second stub's export, 4 by the message, was never written, so its target is 0 and only the
  // jump opcode remains.
  EXPECT_EQ(x.k.read32(kTable + 28), 0x08000000u) << "export 4 of the module's table is 0";
  // A stub patched into a jump gets no host binding.
  EXPECT_EQ(bound(x, kTable + 20), 0u);
}

TEST(IopLink, TablesOutsideRamAreLeftAlone) {
  IopKernelMachine x;
  const size_t entries = x.k.hle.size();
  // 0x1F800000 is the scratchpad, and 0x1FFFF0 + 0x100 runs past the end of RAM at 0x200000;
  // neither call may add an entry or set an error.
  x.k.linkImports(0x1F800000, 0x400);
  x.k.linkImports(0x1FFFF0, 0x100);
  EXPECT_EQ(x.k.hle.size(), entries);
  EXPECT_TRUE(x.k.error.empty());
}

// The library calls this program answers, library by library.
TEST(IopLink, RegisteredLibraryCalls) {
  IopKernelMachine x;
  std::vector<std::string> names;
  for (const HleEntry& e : x.k.hle) names.push_back(e.name);
  const std::vector<std::string> expected = {
      "thread exit", "callback return", "rpc return",
      "thbase#4", "thbase#5", "thbase#6", "thbase#8", "thbase#14", "thbase#20", "thbase#24", "thbase#25",
      "thbase#26", "thbase#33", "thbase#34", "thbase#39", "thbase#40",
      "thsemap#4", "thsemap#5", "thsemap#6", "thsemap#7", "thsemap#8", "thsemap#9",
      "intrman#17", "intrman#18", "intrman#23",
      "sysmem#4", "sysmem#5", "sysmem#14", "loadcore#4", "loadcore#5", "loadcore#6", "loadcore#7", "stdio#4",
      "sysclib#12", "sysclib#13", "sysclib#14", "sysclib#23", "sysclib#27", "sysclib#22", "sysclib#29",
      "vblank#4", "vblank#5",
      "timrman#4", "timrman#6", "timrman#20", "timrman#22", "timrman#23", "timrman#24",
      "sifman#5", "sifman#29", "sifcmd#14", "sifcmd#17", "sifcmd#19", "sifcmd#22",
      "ioman#4", "ioman#5", "ioman#6", "ioman#8",
      "cdvdman#4", "cdvdman#6", "cdvdman#8", "cdvdman#10", "cdvdman#11", "cdvdman#12", "cdvdman#13", "cdvdman#75",
      "libsd#2", "libsd#4", "libsd#5", "libsd#6", "libsd#7", "libsd#8", "libsd#9", "libsd#10", "libsd#11",
      "libsd#12", "libsd#13", "libsd#15", "libsd#16", "libsd#17", "libsd#18", "libsd#19", "libsd#20",
      "libsd#21", "libsd#26", "libsd#22", "libsd#27", "libsd#23", "libsd#30"};
  // The list is written out by hand, so its own length is checked: 89 names.
  EXPECT_EQ(expected.size(), 3u + 86) << "three trampolines and 86 library calls";
  ASSERT_GE(names.size(), expected.size());
  // Only the first 89 registered names are compared, in order; entries after them are allowed.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(expected.size())), expected);
}

}  // namespace
