// The memory, module, console and C-library calls of IOP modules, made as
// IOP code makes them and by a module that calls every one; printf against
// the host C library's rendering of the same conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "support/iop_kernel_machine.h"
#include "support/irx_bench.h"

namespace {

using testing_support::IopKernelMachine;
using testing_support::IrxBench;
using testing_support::IrxFixture;

// kData and kText hold the strings, buffers and arguments the calls read.
constexpr u32 kData = 0x1C0000;  // scratch IOP memory, far from the program
constexpr u32 kText = 0x1D0000;

// Writes the text followed by a terminating NUL, since i runs up to text.size().
void putText(IopKernel& k, u32 at, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) k.write8(at + static_cast<u32>(i), i < text.size() ? static_cast<u8>(text[i]) : 0);
}

// Reads exactly size bytes, including any NULs, so bytes past a terminator can be checked.
std::string bytesAt(IopKernel& k, u32 at, u32 size) {
  std::string out;
  for (u32 i = 0; i < size; ++i) out += static_cast<char>(k.read8(at + i));
  return out;
}

TEST(LibraryCalls, AllocationsAre64ByteBlocksNeverGivenBack) {
  IopKernelMachine x;
  // The arguments are kind, size and wanted address. The returned block is 64-byte aligned.
  const u32 first = x.call("sysmem", 4, {1, 100, 0x12345});
  EXPECT_EQ(first % 64, 0u);
  EXPECT_EQ(x.call("sysmem", 5, {first}), 0u);
  // 100 bytes took two 64-byte blocks (128). The free changed nothing, so a 1-byte request lands
  // at first + 128 and moves the top to first + 192.
  EXPECT_EQ(x.call("sysmem", 4, {0, 1, 0}), first + 128) << "the kind and the address asked for do not matter";
  EXPECT_EQ(x.m.link->allocTop, first + 192);
}

// The name is at most 8 bytes; a later table of that name replaces the first.
TEST(LibraryCalls, RegisteringALibraryReplacesOneOfTheSameName) {
  IopKernelMachine x;
  // The table's name is read from offset 12.
  putText(x.k, kData + 12, "soundlib");
  // The 'X' shows the name is cut at 8 bytes and not read up to a NUL.
  x.k.write8(kData + 20, 'X');  // the first function word follows the name without a NUL
  EXPECT_EQ(x.call("loadcore", 6, {kData}), 0u);
  EXPECT_EQ(x.k.irxLibraries.at("soundlib"), kData);
  putText(x.k, kData + 0x100 + 12, "soundlib");
  x.call("loadcore", 6, {kData + 0x100});
  // The second table under the same name replaces the first, so only one entry remains.
  EXPECT_EQ(x.k.irxLibraries.at("soundlib"), kData + 0x100);
  EXPECT_EQ(x.k.irxLibraries.size(), 1u);
  for (const s32 n : {4, 5, 7}) EXPECT_EQ(x.call("loadcore", n, {kData}), 0u) << n;
}

TEST(LibraryCalls, PrintsGoToTheSifLog) {
  IopKernelMachine x;
  putText(x.k, kText, "%s: %d");
  putText(x.k, kData, "voices");
  for (const auto& [library, number] : {std::pair{"stdio", 4}, std::pair{"sysmem", 14}}) {
    // Both exports format kText with the following arguments and log the result with an "iop: "
    // prefix.
    EXPECT_EQ(x.call(library, number, {kText, kData, 24}), 0u);
    EXPECT_EQ(x.m.link->logLines.back(), "iop: voices: 24") << library;
  }
}

TEST(LibraryCalls, CopiesAndFills) {
  struct Case {
    const char* what;
    s32 number;
    u32 to, from, size;  // from is the fill byte for export 14
    std::string after;   // the 12 bytes at kData
  };
  // The forward overlap result matches copying the original "abcdef", not the bytes being
  // overwritten. The fill uses only the low byte 0x7A ('z'). The last three cases cross the end of
  // RAM or the scratchpad and change nothing.
  const Case cases[] = {
      {"copy", 12, kData + 8, kData, 3, "abcdefghabcl"},
      {"overlap, forward", 12, kData + 2, kData, 6, "ababcdefijkl"},
      {"overlap, backward", 13, kData, kData + 2, 6, "cdefghghijkl"},
      {"fill", 14, kData + 1, 0x17A, 3, "azzzefghijkl"},
      {"size 0", 12, kData, kData + 4, 0, "abcdefghijkl"},
      {"past RAM's end", 12, 0x1FFFFC, kData, 8, "abcdefghijkl"},
      {"from RAM into the scratchpad's end", 13, 0x1F8003FC, kData, 8, "abcdefghijkl"},
      {"fill past RAM's end", 14, 0x1FFFFC, 0, 8, "abcdefghijkl"},
  };
  IopKernelMachine x;
  for (const Case& c : cases) {
    putText(x.k, kData, "abcdefghijkl");
    x.k.write32(0x1FFFFC, 0x11223344);
    // Every export returns the destination, even when nothing was written.
    EXPECT_EQ(x.call("sysclib", c.number, {c.to, c.from, c.size}), c.to) << c.what;
    EXPECT_EQ(bytesAt(x.k, kData, 12), c.after) << c.what;
    EXPECT_EQ(x.k.read32(0x1FFFFC), 0x11223344u) << c.what << ": a range not one block writes nothing";
  }
  EXPECT_TRUE(x.k.error.empty());
}

TEST(LibraryCalls, StringsCompareAsUnsignedBytes) {
  struct Case {
    std::string a, b;
    s32 number;
    u32 bound;
    int sign;
  };
  // Export 22 compares strings. Export 29 compares at most the bound given in a2, so a bound of 0
  // makes any two strings equal. The byte 0x80 sorts above 'a' because bytes are compared
  // unsigned.
  const Case cases[] = {
      {"abc", "abd", 22, 0, -1},      {"abc", "abc", 22, 0, 0},     {"\x80", "a", 22, 0, 1},
      {"ab", "abc", 22, 0, -1},       {"abc", "ab", 22, 0, 1},      {"", "", 22, 0, 0},
      {"abcx", "abcy", 29, 3, 0},     {"abcx", "abcy", 29, 4, -1},  {"ab", "abc", 29, 3, -1},
      {"\xff", "\x01", 29, 1, 1},     {"abc", "abd", 29, 0, 0},
  };
  IopKernelMachine x;
  for (const Case& c : cases) {
    putText(x.k, kData, c.a);
    putText(x.k, kText, c.b);
    const s32 r = static_cast<s32>(x.call("sysclib", c.number, {kData, kText, c.bound}));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b << " #" << c.number;
  }
  // A prefix is less by exactly one.
  putText(x.k, kData, "ab");
  putText(x.k, kText, "abc");
  // The result is -1, not the difference between NUL and 'c'.
  EXPECT_EQ(static_cast<s32>(x.call("sysclib", 22, {kData, kText})), -1);
}

TEST(LibraryCalls, StringCopiesAndLengths) {
  IopKernelMachine x;
  putText(x.k, kText, "sound");
  x.k.write32(kData, 0xFFFFFFFF);
  x.k.write32(kData + 4, 0xFFFFFFFF);
  EXPECT_EQ(x.call("sysclib", 23, {kData, kText}), kData);
  // Only "sound" and its NUL are copied, so the following 0xFF bytes stay untouched.
  EXPECT_EQ(bytesAt(x.k, kData, 8), std::string("sound\0\xff\xff", 8));
  EXPECT_EQ(x.call("sysclib", 27, {kData}), 5u);
  // Lengths stop at 1,024 bytes, and at the end of the scratchpad.
  for (u32 i = 0; i < 2000; ++i) x.k.write8(kData + i, 'a');
  EXPECT_EQ(x.call("sysclib", 27, {kData}), 1024u);
  x.k.write32(0x1F8003FC, 0x61616161);
  // The scratchpad ends at 0x1F800400, so only two bytes remain from 0x1F8003FE.
  EXPECT_EQ(x.call("sysclib", 27, {0x1F8003FE}), 2u);
  EXPECT_TRUE(x.k.error.empty());
}

// printf with the format at kText and its arguments from a1 on: the
// fourth and later on the stack from sp + 16.
struct Printf {
  IopKernelMachine x;
  // The stack pointer is set here, so the fourth and later arguments land at kStack + 4 × n, for
  // example n = 4 at sp + 16.
  static constexpr u32 kStack = 0x1E0000;

  std::string operator()(const std::string& format, std::initializer_list<u32> args = {}) {
    putText(x.k, kText, format);
    u32 n = 1;
    for (const u32 a : args) {
      if (n <= 3) {
        // The first three arguments go to a1, a2 and a3, because a0 holds the format.
        x.k.regs.gpr[IopRegs::kA0 + n] = a;
      } else {
        x.k.write32(kStack + 4 * n, a);
      }
      ++n;
    }
    x.k.regs.gpr[IopRegs::kSp] = kStack;
    return x.k.formatPrintf(kText);
  }
};

// Each conversion as the host's snprintf renders the same one.
TEST(FormatPrintf, NumbersAndStringsAsTheHostCLibraryRendersThem) {
  Printf printf;
  putText(printf.x.k, kData, "sound");
  struct Case {
    const char* format;
    u32 value;
    bool text;
  };
  const Case cases[] = {
      {"%5d", 42, false},     {"%-4s", 0, true},     {"%x", 255, false},       {"%08X", 0xBEEF, false},
      {"%o", 8, false},       {"%.3s", 0, true},     {"%+d", 7, false},        {"%#x", 255, false},
      {"% d", 7, false},      {"%u", 0xFFFFFFFF, false}, {"%d", 0x80000000, false}, {"%-6d|", 0xFFFFFFF9, false},
      {"%.5d", 42, false},    {"%8.3x", 10, false},  {"%#o", 8, false},        {"%#.0o", 0, false},
      {"%.0d", 0, false},     {"%08.3d", 5, false},  {"%#X", 0, false},        {"%10s|", 0, true},
      {"%i", 0xFFFFFFFE, false}, {"%-08d|", 3, false},
  };
  for (const Case& c : cases) {
    char expected[300];
    // Text cases pass kData's address to the kernel, and "sound" to the host.
    if (c.text) {
      std::snprintf(expected, sizeof expected, c.format, "sound");
    } else if (std::string(c.format).find_first_of("di") != std::string::npos) {
      std::snprintf(expected, sizeof expected, c.format, static_cast<int>(c.value));
    } else {
      std::snprintf(expected, sizeof expected, c.format, c.value);
    }
    EXPECT_EQ(printf(c.format, {c.text ? kData : c.value}), expected) << c.format;
  }
}

TEST(FormatPrintf, ConversionsTheModulesUse) {
  Printf printf;
  putText(printf.x.k, kData, "ab");
  EXPECT_EQ(printf("%5d", {42}), "   42");
  EXPECT_EQ(printf("[%-4s]", {kData}), "[ab  ]");
  EXPECT_EQ(printf("%x %lx %hx", {255, 255, 255}), "ff ff ff");
  // %c takes only the low byte, so 0x142 prints as 'B'.
  EXPECT_EQ(printf("%c%c", {65, 0x142}), "AB");
  // %p prints 0x followed by eight uppercase hex digits.
  EXPECT_EQ(printf("%p", {0xABCDE}), "0x000ABCDE");
  EXPECT_EQ(printf("100%% %d", {3}), "100% 3") << "%% takes no argument";
  EXPECT_EQ(printf("%q %d", {5}), "%q 5") << "an unknown conversion takes none";
  EXPECT_EQ(printf("%-5q|", {}), "%-5q|");
  EXPECT_EQ(printf("%d %d %d %d %d", {1, 2, 3, 4, 5}), "1 2 3 4 5");
  EXPECT_EQ(printf.x.k.read32(Printf::kStack + 16), 4u) << "the fourth argument at sp + 16";
  EXPECT_EQ(printf.x.k.read32(Printf::kStack + 20), 5u) << "the fifth at sp + 20";
}

TEST(FormatPrintf, FieldsAreCutAndBrokenFormatsEndHarmlessly) {
  Printf printf;
  putText(printf.x.k, kData, "ab");
  // The width is capped at 255 characters, so 254 spaces and the digit. Even a width that
  // overflows any integer gives the same result.
  EXPECT_EQ(printf("%300d", {7}), std::string(254, ' ') + "7") << "a width of 300 is 255";
  EXPECT_EQ(printf("%.300d", {7}), std::string(254, '0') + "7");
  EXPECT_EQ(printf("%99999999999999999999d|", {7}), std::string(254, ' ') + "7|");
  // The precision 3 pads 7 to three digits.
  EXPECT_EQ(printf("%1.2.3d", {7}), "007") << "the last precision counts";
  EXPECT_EQ(printf("end%", {}), "end") << "a conversion cut by the end is dropped";
  EXPECT_EQ(printf("end%-08.", {}), "end");
  // A string longer than 255 characters is cut as well.
  std::string longText(600, 'x');
  putText(printf.x.k, kData, longText);
  EXPECT_EQ(printf("%s", {kData}), std::string(255, 'x'));
  EXPECT_TRUE(printf.x.k.error.empty());
}

// The RPC loop parks the caller: an interrupt handler may not.
TEST(LibraryCalls, SifCalls) {
  IopKernelMachine x;
  EXPECT_EQ(x.call("sifman", 5), 0u);
  // sifman 5 and sifcmd 14 return 0, and sifman 29 returns 1.
  EXPECT_EQ(x.call("sifman", 29), 1u);
  EXPECT_EQ(x.call("sifcmd", 14), 0u);
  const int t = x.started("sleep_forever", 8, 0);
  x.k.current = t;
  x.k.inInterrupt = true;
  // Inside an interrupt, sifcmd 22 returns -100 and leaves the thread ready. Outside one, the same
  // call parks the current thread in kRpcLoop.
  EXPECT_EQ(static_cast<s32>(x.call("sifcmd", 22, {kData})), -100);
  EXPECT_EQ(x.k.threads[static_cast<size_t>(t)].state, IopThreadState::kReady);
  x.k.inInterrupt = false;
  x.call("sifcmd", 22, {kData});
  EXPECT_EQ(x.k.threads[static_cast<size_t>(t)].state, IopThreadState::kRpcLoop);
}

// irx-calls calls every export of these libraries from its start routine.
TEST(LibraryCalls, AModuleCallingEveryExport) {
  const IrxFixture calls = IrxFixture::read("irx-calls");
  ASSERT_TRUE(calls.ok());
  IrxBench b;
  const size_t entries = b.k.hle.size();
  ASSERT_TRUE(b.load(calls, "host:calls.irx")) << b.message;
  // An unchanged entry count means loading added no host functions for the module's imports.
  EXPECT_EQ(b.k.hle.size(), entries) << "every import has its host function";
  const u32 base = b.base();
  const std::vector<u32> trace = b.trace(base + calls.offset("trace"));
  // trace[0] is the allocated block. The other 18 are the results of the calls that follow.
  ASSERT_EQ(trace.size(), 19u);
  EXPECT_EQ(trace[0] % 64, 0u) << "an allocated block";
  EXPECT_GT(trace[0], base);
  const std::vector<u32> rest(trace.begin() + 1, trace.end());
  EXPECT_EQ(rest, (std::vector<u32>{0, 0, 0, 0, 0, 0, 0,  // free, print, flushes, register, release, printf
                                    1, 1, 1,              // the copies and the fill return their destination
                                    u32(-1), 1,           // "abc" < "abd", "abc" > "ab"
                                    1, 10, 0,             // strcpy, strlen, strncmp of 3
                                    0, 1, 0}));           // the SIF library's calls
  // The copies, the fill and the string copy leave their output in the module's own data, read
  // back by symbol.
  EXPECT_EQ(b.text(base + calls.offset("calls_copy")), "01234");
  EXPECT_EQ(b.text(base + calls.offset("calls_copy") + 8), "xyz");
  EXPECT_EQ(b.text(base + calls.offset("calls_overlap")), "ababcdgh");
  EXPECT_EQ(b.text(base + calls.offset("calls_text")), "zzz3456789");
  EXPECT_EQ(b.k.irxLibraries.at("callslib"), base + calls.offset("calls_exports"));
  const std::vector<std::string> log = b.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "iop: kprintf 7 seven"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "iop: answer is 42"), log.end());
}

}  // namespace
