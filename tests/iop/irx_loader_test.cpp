// The IRX module loader: modules the GNU toolchain linked (and linked again
// at the load address, the reference for the relocation), and module files
// written field by field for the cases the linker never makes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/cpu.h"
#include "iop/iop_kernel.h"
#include "support/irx_builder.h"
#include "support/irx_fixture.h"
#include "support/process.h"
#include "support/irx_bench.h"

namespace {

using testing_support::IrxBuilder;
using testing_support::IrxFixture;
using Loader = testing_support::IrxBench;

constexpr u32 kFirstBase = IrxFixture::kRelinkBase;  // where a fresh link puts its first module
constexpr u32 kJump = 0x08000000;

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> patched(std::vector<uint8_t> bytes, uint32_t at, uint32_t value) {
  IrxBuilder::put(bytes, at, value);
  return bytes;
}

TEST(IrxLoader, RefusesFilesItCannotPlace) {
  const std::vector<uint8_t> good = IrxBuilder{}.build();
  IrxBuilder noInfo;
  noInfo.moduleInfo = false;
  IrxBuilder empty;
  empty.memorySize = 0;
  IrxBuilder smallMemory;  // 8 bytes of code in 4 of memory
  smallMemory.memorySize = 4;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* message;
  };
  const Case cases[] = {
      {"17 bytes", cut(good, 17), "not an IRX module"},
      {"bad magic", patched(good, 0, 0x464C4500), "not an IRX module"},
      {"an executable", patched(good, 16, 0x00080002), "not an IRX module"},
      {"no module information", noInfo.build(), "malformed IRX headers"},
      {"45 bytes: no program headers read", cut(good, 45), "malformed IRX headers"},
      {"size in memory 0", empty.build(), "malformed IRX headers"},
      {"file part past the file", patched(patched(good, IrxBuilder::kLoadMemorySize, 0x2000), IrxBuilder::kLoadFileSize, 0x1000),
       "malformed IRX headers"},
      {"file offset wrapping", patched(good, IrxBuilder::kLoadFileOffset, 0xFFFFFFFC), "malformed IRX headers"},
      {"file part larger than its memory", smallMemory.build(), "malformed IRX headers"},
  };
  Loader l;  // a refused file changes nothing, so one machine serves every case
  for (const Case& c : cases) {
    EXPECT_FALSE(l.load(c.image)) << c.what;
    EXPECT_EQ(l.message, c.message) << c.what;
    EXPECT_TRUE(l.k.modules.empty()) << c.what;
    EXPECT_EQ(l.sif.allocTop, kFirstBase) << c.what << ": no memory taken";
  }
}

TEST(IrxLoader, OutOfIopMemory) {
  Loader l;
  IrxBuilder huge;
  huge.memorySize = 0x300000;
  EXPECT_FALSE(l.load(huge.build()));
  EXPECT_EQ(l.message, "out of IOP memory");
  EXPECT_EQ(l.cpu.stopDetail, "IOP memory exhausted (3145728 bytes requested)");
  // The allocator's last block reaches the end of RAM: a failed allocation
  // returns that end, which must not wrap to address 0.
  Loader full;
  full.sif.allocTop = 0x200000;
  full.k.write32(0, 0x5555AAAA);
  EXPECT_FALSE(full.load(IrxBuilder{}.build()));
  EXPECT_EQ(full.message, "out of IOP memory");
  EXPECT_EQ(full.word(0), 0x5555AAAAu);
}

TEST(IrxLoader, AnUnknownRelocationTypeFails) {
  Loader l;
  IrxBuilder b;
  b.code.push_back(0x100);
  b.relocations = {{{8, 2}, {4, 3}}};
  EXPECT_FALSE(l.load(b.build()));
  EXPECT_EQ(l.message, "relocation type 3 at +0x4");
}

// The start routine of irx-start does what its path asks.
TEST(IrxLoader, TheStartRoutineDecidesWhetherTheModuleStays) {
  const IrxFixture start = IrxFixture::read("irx-start");
  ASSERT_TRUE(start.ok());
  struct Case {
    const char* path;
    bool stays;
    s32 result;
  };
  const Case cases[] = {{"host:start.irx", true, 0}, {"cdrom0:\\RET2\\START.IRX;1", true, 2},
                        {"cdrom0:\\RET1\\START.IRX;1", false, 1}};
  for (const Case& c : cases) {
    Loader l;
    EXPECT_EQ(l.load(start, c.path), c.stays) << c.path;
    EXPECT_EQ(l.message, c.stays ? "" : "module chose not to stay resident");
    const std::string line = l.log().back();
    const std::string head = text::format("iop: {} loaded at 0x0240C0 (start returned {}, ", c.path, c.result);
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(line.substr(head.size()), std::regex("[1-9][0-9]* instructions\\)"))) << line;
    // A refused module keeps its record and its memory.
    ASSERT_EQ(l.k.modules.size(), 1u);
    EXPECT_EQ(l.base(), kFirstBase);
    const std::vector<uint8_t> linked = start.relinked();
    ASSERT_GE(linked.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(l.sif.iopPtr(kFirstBase, 16), l.sif.iopPtr(kFirstBase, 16) + 16),
              std::vector<uint8_t>(linked.begin(), linked.begin() + 16));
    // The start thread's record is free again.
    for (const IopThread& t : l.k.threads) EXPECT_FALSE(t.used);
  }
}

TEST(IrxLoader, TheStartRoutineGetsThePathAsItsOnlyArgument) {
  const IrxFixture start = IrxFixture::read("irx-start");
  Loader l;
  const std::string path = "cdrom0:\\SOUND\\START.IRX;1";
  ASSERT_TRUE(l.load(start, path)) << l.message;
  EXPECT_EQ(l.word(kFirstBase + start.offset("seen_argc")), 1u);
  const u32 argv = l.word(kFirstBase + start.offset("seen_argv"));
  EXPECT_EQ(l.word(argv), argv + 16);
  EXPECT_EQ(l.word(argv + 4), 0u) << "the list ends";
  EXPECT_EQ(l.text(argv + 16), path);
  EXPECT_EQ(l.text(kFirstBase + start.offset("seen_path")), path);
}

TEST(IrxLoader, StartRoutinesThatDoNotReturn) {
  const IrxFixture start = IrxFixture::read("irx-start");
  Loader sleeping;
  EXPECT_FALSE(sleeping.load(start, "host:SLEEP.irx"));
  EXPECT_TRUE(std::regex_match(sleeping.message, std::regex("start routine did not finish \\([1-9][0-9]* instructions\\)")))
      << sleeping.message;
  EXPECT_EQ(sleeping.k.modules.size(), 1u);

  Loader faulting;
  EXPECT_FALSE(faulting.load(start, "host:FAULT.irx"));
  EXPECT_EQ(faulting.message.substr(0, 31), "IOP write32 at 0x01000000 (pc 0") << faulting.message;
  EXPECT_EQ(faulting.message, faulting.k.error);
}

// Relocation at base 0x48000, where the allocator is put first.
struct Relocated {
  static constexpr u32 kBase = 0x48000;
  Loader l;
  bool loaded = false;

  explicit Relocated(const IrxBuilder& b) {
    l.sif.allocTop = kBase;
    loaded = l.load(b.build());
  }
  u32 word(u32 offset) { return l.word(kBase + offset); }
};

IrxBuilder withCode(std::vector<uint32_t> words, std::vector<std::vector<IrxBuilder::Entry>> relocations) {
  IrxBuilder b;
  b.code.insert(b.code.end(), words.begin(), words.end());  // from offset 8, after the start routine
  b.relocations = std::move(relocations);
  return b;
}

TEST(IrxLoader, HighAndLowHalvesMoveTogether) {
  // 0x0001 and 0x8000 address 0x8000; moved by 0x48000 they address 0x50000.
  Relocated pair(withCode({0x3C010001, 0x24218000}, {{{8, 5}, {12, 6}}}));
  ASSERT_TRUE(pair.loaded) << pair.l.message;
  EXPECT_EQ(pair.word(8), 0x3C010005u);
  EXPECT_EQ(pair.word(12), 0x24210000u);

  // Two high halves wait for one low half; the next low half finds none.
  Relocated two(withCode({0x3C010001, 0x3C020001, 0x24218000, 0x3C030001, 0x24420010},
                         {{{8, 5}, {12, 5}, {16, 6}, {24, 6}}}));
  ASSERT_TRUE(two.loaded) << two.l.message;
  EXPECT_EQ(two.word(8), 0x3C010005u);
  EXPECT_EQ(two.word(12), 0x3C020005u);
  EXPECT_EQ(two.word(20), 0x3C030001u) << "not relocated";
  EXPECT_EQ(two.word(24), 0x24428010u);

  // The waiting high half crosses into the next section.
  Relocated across(withCode({0x3C010001, 0x24218000}, {{{8, 5}}, {{12, 6}}}));
  ASSERT_TRUE(across.loaded) << across.l.message;
  EXPECT_EQ(across.word(8), 0x3C010005u);
}

TEST(IrxLoader, WordsAndJumpTargetsMoveByTheBase) {
  Relocated r(withCode({0x100, 0x0C000010, 0x0FFFFFFF}, {{{8, 2}, {12, 4}, {16, 4}, {20, 0}}}));
  ASSERT_TRUE(r.loaded) << r.l.message;
  EXPECT_EQ(r.word(8), 0x48100u);
  EXPECT_EQ(r.word(12), 0x0C012010u);
  EXPECT_EQ(r.word(16), 0x0C011FFFu) << "the target wraps within its 26 bits";
}

TEST(IrxLoader, EntriesOutsideTheImageAreSkipped) {
  // Offsets whose word would pass the end of the module, even a wrapping
  // one and one of an unknown type; then a section reaching far past the file.
  Relocated r(withCode({0x100}, {{{0xFFFFFFFC, 2}, {0xFFFFFFFC, 3}, {9, 2}, {8, 2}}}));
  ASSERT_TRUE(r.loaded) << r.l.message;
  EXPECT_EQ(r.word(8), 0x48100u);
  IrxBuilder longSection = withCode({0x100}, {{{8, 2}}});
  longSection.lastSectionSize = 0xFFFFFFF8;
  Relocated far(longSection);
  ASSERT_TRUE(far.loaded) << far.l.message;
  EXPECT_EQ(far.word(8), 0x48100u);
}

// Placed at 0x240C0, every module equals the linker's own link there, but
// for the stub the import linker points at a loaded module's library.
TEST(IrxLoader, RelocationReproducesTheLinkersLinkAtTheLoadAddress) {
  for (const char* name : {"irx-calls", "irx-exporter", "irx-importer", "irx-server", "irx-start", "irx-bench"}) {
    const IrxFixture module = IrxFixture::read(name);
    ASSERT_TRUE(module.ok()) << name;
    const std::vector<uint8_t> linked = module.relinked();
    ASSERT_FALSE(linked.empty()) << name;
    Loader l;
    constexpr u32 kTable = 0x1F0000, kFunction = 0x1F1000;
    l.k.write32(kTable + 20 + 4, kFunction);  // export 1 of a library "modlib"
    l.k.irxLibraries["modlib"] = kTable;
    ASSERT_TRUE(l.load(module, "host:module.irx")) << name << ": " << l.message;
    ASSERT_EQ(l.base(), kFirstBase);
    u32 differing = 0;
    for (u32 at = 0; at < linked.size(); at += 4) {
      u32 expected = 0;
      std::memcpy(&expected, &linked[at], 4);
      if (module.name == "irx-importer" && at == module.offset("modlib_add")) {
        expected = kJump | (kFunction >> 2);
      }
      if (l.word(kFirstBase + at) != expected && differing++ < 4) {
        ADD_FAILURE() << name << text::format(" +0x{:X}: 0x{:08X}, linked 0x{:08X}", at, l.word(kFirstBase + at), expected);
      }
    }
    EXPECT_EQ(differing, 0u) << name;
  }
}

// The fixtures are made of the relocation types the loader knows, all of them.
TEST(IrxLoader, FixturesUseTheFourRelocationTypes) {
  std::string output;
  for (const char* name : {"irx-calls", "irx-exporter", "irx-importer", "irx-server", "irx-start"}) {
    const auto path = testing_support::fixture(std::string(name) + ".irx");
    output += testing_support::runCommand(testing_support::shellQuote(VELMIRE_READELF) + " -rW " +
                                          testing_support::shellQuote(path.string())).output;
  }
  for (const char* type : {"R_MIPS_32", "R_MIPS_26", "R_MIPS_HI16", "R_MIPS_LO16"}) {
    EXPECT_NE(output.find(type), std::string::npos) << type;
  }
}

// The importer's stub jumps straight into the exporter's function.
TEST(IrxLoader, ASecondModuleJumpsIntoTheFirstModulesLibrary) {
  const IrxFixture exporter = IrxFixture::read("irx-exporter");
  const IrxFixture importer = IrxFixture::read("irx-importer");
  Loader l;
  ASSERT_TRUE(l.load(exporter, "cdrom0:\\SOUND\\MODSD.IRX;1")) << l.message;
  const u32 first = l.base();
  EXPECT_EQ(l.k.irxLibraries.at("modlib"), first + exporter.offset("modlib_exports"));
  const size_t entries = l.k.hle.size();
  ASSERT_TRUE(l.load(importer, "host:a/b.irx")) << l.message;
  const u32 second = l.base();
  const u32 target = first + exporter.offset("modlib_add");
  EXPECT_EQ(l.word(second + importer.offset("modlib_add")), kJump | (target >> 2));
  EXPECT_EQ(l.k.hle.size(), entries) << "no host function stands in";
  EXPECT_EQ(l.word(second + importer.offset("added")), 1u + 0x20 + 0x1000) << "argc 1 + 0x20 + 0x1000";

  EXPECT_EQ(l.k.modules[0].name, "MODSD.IRX");
  EXPECT_EQ(l.k.modules[1].name, "b.irx");
  EXPECT_EQ(l.k.symbolize(target), text::format("MODSD.IRX+0x{:X}", exporter.offset("modlib_add")));
  EXPECT_EQ(l.k.symbolize(0x80000000 | (second + 0x1C)), "b.irx+0x1C") << "in any segment";
  EXPECT_EQ(l.k.symbolize(0x1F0000), "0x001F0000");
  EXPECT_EQ(l.k.symbolize(0x80001234), "0x80001234");
}

}  // namespace
