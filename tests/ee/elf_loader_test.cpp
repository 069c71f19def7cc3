// The boot ELF loader: good files against readelf, broken and hostile files
// against their messages.
#include "ee/elf_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ee/memory.h"
#include "support/readelf.h"

namespace {

constexpr u32 kPtLoad = 1;
constexpr u32 kPtNote = 4;

struct Header {
  u32 type = kPtLoad;
  u32 offset = 0;
  u32 vaddr = 0;
  u32 fileSize = 0;
  u32 memSize = 0;
  u32 flags = 5;
};

void put16(std::vector<u8>& b, size_t at, u16 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
}
void put32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

// A 32-bit little-endian MIPS executable: the ELF header, the program headers
// right after it, then `payload` bytes of content counting up from 1.
std::vector<u8> makeElf(const std::vector<Header>& headers, size_t payload = 0, u32 entry = 0x100008) {
  // An ELF32 file header is 52 bytes and each program header 32, so the table begins at byte 52
  // and any payload at 52 + 32 x headers.
  constexpr size_t kEhdr = 52, kPhdr = 32;
  std::vector<u8> b(kEhdr + kPhdr * headers.size() + payload, 0);
  // Magic, then class 1 (32-bit), data 1 (little-endian) and version 1; the rest of the
  // identification stays zero.
  const u8 ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), b.begin());
  put16(b, 16, 2);  // ET_EXEC
  put16(b, 18, 8);  // EM_MIPS
  put32(b, 20, 1);
  put32(b, 24, entry);
  // e_phoff is 52, so the program header table sits right after the file header; the next three
  // fields are e_ehsize, e_phentsize and e_phnum.
  put32(b, 28, kEhdr);
  put16(b, 40, kEhdr);
  put16(b, 42, kPhdr);
  put16(b, 44, static_cast<u16>(headers.size()));
  for (size_t i = 0; i < headers.size(); ++i) {
    const size_t q = kEhdr + i * kPhdr;
    const Header& h = headers[i];
    // Fields in ELF32 order: p_type, p_offset, p_vaddr, p_paddr (the same address), p_filesz,
    // p_memsz and p_flags; p_align at 28 stays 0.
    put32(b, q + 0, h.type);
    put32(b, q + 4, h.offset);
    put32(b, q + 8, h.vaddr);
    put32(b, q + 12, h.vaddr);
    put32(b, q + 16, h.fileSize);
    put32(b, q + 20, h.memSize);
    put32(b, q + 24, h.flags);
  }
  // Content bytes count 1, 2, 3 and wrap after 255 through the u8 cast, so most loaded bytes
  // differ from a zero fill.
  for (size_t i = 0; i < payload; ++i) b[kEhdr + kPhdr * headers.size() + i] = static_cast<u8>(i + 1);
  return b;
}

constexpr u32 kPayloadAt = 52 + 32;  // content offset of a one-header file

struct LoadResult {
  bool ok;
  std::string error;
  ElfImage image;
};

// The image starts default-constructed, so a load refused early shows an empty segment list.
LoadResult load(const std::vector<u8>& file, Memory& memory) {
  LoadResult r;
  r.ok = loadElf(file, memory, r.image, r.error);
  return r;
}

TEST(ElfLoader, RejectsWhatIsNotA32BitLittleEndianMipsElf) {
  // A valid file with one 16-byte segment at 0x100000 whose content starts at kPayloadAt (84);
  // each case below breaks one thing in it.
  std::vector<u8> good = makeElf({{kPtLoad, kPayloadAt, 0x100000, 16, 16}}, 16);
  auto tweak = [&](size_t at, u8 value) {
    std::vector<u8> b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::vector<u8> file;
    const char* error;
  };
  // 51 bytes is one short of a file header; offset 4 is the class byte, 5 the data byte and 18 the
  // low byte of e_machine.
  const Case cases[] = {
      {"empty", {}, "not an ELF file"},
      {"51 bytes", std::vector<u8>(good.begin(), good.begin() + 51), "not an ELF file"},
      {"bad magic", tweak(1, 'e'), "not an ELF file"},
      {"64-bit", tweak(4, 2), "expected a 32-bit little-endian MIPS ELF"},
      {"big-endian", tweak(5, 2), "expected a 32-bit little-endian MIPS ELF"},
      {"not MIPS", tweak(18, 3), "expected a 32-bit little-endian MIPS ELF"},
      {"PT_NOTE only", makeElf({{kPtNote, kPayloadAt, 0x100000, 16, 16}}, 16), "no loadable segments"},
      {"no headers", makeElf({}), "no loadable segments"},
  };
  for (const Case& c : cases) {
    Memory memory;
    const LoadResult r = load(c.file, memory);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // Refusals at this stage happen before any segment is recorded.
    EXPECT_TRUE(r.image.segments.empty()) << c.name;
  }
}

TEST(ElfLoader, CopiesTheFileBytesAndZeroesTheRest) {
  // Memory size exceeds file size by 0x2000, so the loader must zero 0x201000-0x203000 after
  // copying 0x1000 file bytes to 0x200000.
  const u32 kFile = 0x1000, kMem = 0x3000;
  const std::vector<u8> file = makeElf({{kPtLoad, kPayloadAt, 0x200000, kFile, kMem, 6}}, kFile, 0x200010);
  Memory memory;
  // 0xAA covers one 0x1000 page on each side of 0x200000-0x203000, so writes past either end and a
  // missing zero fill both show.
  std::fill(memory.ram.begin() + 0x1FF000, memory.ram.begin() + 0x204000, 0xAA);
  const LoadResult r = load(file, memory);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.entry, 0x200010u);
  ASSERT_EQ(r.image.segments.size(), 1u);
  const ElfSegment& s = r.image.segments[0];
  EXPECT_EQ(s.vaddr, 0x200000u);
  EXPECT_EQ(s.fileSize, kFile);
  EXPECT_EQ(s.memSize, kMem);
  EXPECT_EQ(s.flags, 6u);
  EXPECT_TRUE(std::equal(file.begin() + kPayloadAt, file.end(), memory.ram.begin() + 0x200000));
  EXPECT_TRUE(std::all_of(memory.ram.begin() + 0x201000, memory.ram.begin() + 0x203000, [](u8 b) { return b == 0; }));
  // Neighbours untouched; the loader writes RAM directly, no counted stores.
  EXPECT_EQ(memory.ram[0x1FFFFF], 0xAA);
  // 0x203000 is the first byte past vaddr + memSize.
  EXPECT_EQ(memory.ram[0x203000], 0xAA);
  EXPECT_EQ(memory.stores, 0u);
  EXPECT_TRUE(memory.error.empty());
}

TEST(ElfLoader, KernelSegmentLoadsIntoRamAndKeepsItsAddress) {
  // An address in the 0x80000000 range lands in RAM at 0x100000, while the segment keeps its
  // original virtual address.
  const std::vector<u8> file = makeElf({{kPtLoad, kPayloadAt, 0x80100000, 8, 8}}, 8);
  Memory memory;
  const LoadResult r = load(file, memory);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.segments[0].vaddr, 0x80100000u);
  EXPECT_EQ(memory.ram[0x100000], 1);
  EXPECT_EQ(memory.ram[0x100007], 8);
}

TEST(ElfLoader, SegmentsOutsideRamOrTheFileFail) {
  struct Case {
    const char* name;
    Header header;
  };
  // 0x01FFFFF8 + 16 ends 8 bytes past the 32 MiB of RAM. The same end is reached through the
  // 0xA0000000 range. A file size of 17 reads byte 101 of a 100-byte file. 0xFFFFFFF0 + 0x20 wraps
  // to 0x10. 0x01FFF000 + 0xFE001000 wraps to 0. 0x100000 + 0xFFFFFFFF wraps to 0xFFFFF.
  const Case cases[] = {
      {"scratchpad", {kPtLoad, kPayloadAt, 0x70000000, 16, 16}},
      {"VU memory", {kPtLoad, kPayloadAt, 0x11000000, 16, 16}},
      {"past the end of RAM", {kPtLoad, kPayloadAt, 0x01FFFFF8, 16, 16}},
      {"KSEG1 past the end of RAM", {kPtLoad, kPayloadAt, 0xA1FFFFF8, 16, 16}},
      {"file size above memory size", {kPtLoad, kPayloadAt, 0x100000, 16, 8}},
      {"file bytes past the end", {kPtLoad, kPayloadAt, 0x100000, 17, 17}},
      // Sums that wrap in 32 bits: offset + size, address + memory size.
      {"offset wraps", {kPtLoad, 0xFFFFFFF0, 0x100000, 0x20, 0x20}},
      {"memory size wraps", {kPtLoad, kPayloadAt, 0x01FFF000, 0, 0xFE001000}},
      {"huge memory size", {kPtLoad, kPayloadAt, 0x100000, 0, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    Memory memory;
    const LoadResult r = load(makeElf({c.header}, 16), memory);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, "segment outside EE RAM or file") << c.name;
  }
}

// 0x01FFFFF0 + 16 is exactly 0x02000000, so a segment ending on the last RAM byte is accepted;
// that byte holds content byte 16.
TEST(ElfLoader, SegmentEndingAtTheEndOfRamLoads) {
  Memory memory;
  const LoadResult r = load(makeElf({{kPtLoad, kPayloadAt, 0x01FFFFF0, 16, 16}}, 16), memory);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(memory.ram[Memory::kRamSize - 1], 16);
}

TEST(ElfLoader, SegmentsBeforeAFailingOneStay) {
  // With two headers the content starts at 52 + 64. The second segment reads the same bytes but
  // targets scratchpad, so it fails.
  const std::vector<u8> file = makeElf(
      {{kPtLoad, 52 + 64, 0x100000, 4, 4}, {kPtLoad, 52 + 64, 0x70000000, 4, 4}}, 4);
  Memory memory;
  const LoadResult r = load(file, memory);
  EXPECT_FALSE(r.ok);
  // The first segment stays both in the image and in RAM: a later failure does not undo earlier
  // loads.
  ASSERT_EQ(r.image.segments.size(), 1u);
  EXPECT_EQ(memory.ram[0x100000], 1);
}

// A header table is whole, of 32-byte headers, or the file is refused before
// anything loads: the 84-byte file with a header size of 0 and 65,535 headers
// would otherwise fill 32 MiB of RAM 65,535 times.
TEST(ElfLoader, HeaderTablesThatAreNotWholeFail) {
  // A segment with no file bytes whose memory size zero-fills all of RAM from address 0.
  const Header wholeRam = {kPtLoad, 0, 0x0, 0, Memory::kRamSize};
  std::vector<u8> zeroSize = makeElf({wholeRam});
  ASSERT_EQ(zeroSize.size(), 84u);
  // Entry size 0 with 65,535 entries turns the one header into a table that repeats it.
  put16(zeroSize, 42, 0);
  put16(zeroSize, 44, 0xFFFF);

  std::vector<u8> largerHeaders = makeElf({{kPtLoad, 0, 0x100000, 4, 4}, {kPtNote, 0, 0, 0, 0}});
  // With 56-byte entries and one header, the table still lies within the 116-byte file, so only
  // the entry size is wrong.
  put16(largerHeaders, 42, 56);
  put16(largerHeaders, 44, 1);

  // Three headers; the file ends inside the second.
  std::vector<u8> cut = makeElf({{kPtLoad, 0, 0x100000, 52, 52}, {kPtLoad, 0, 0x180000, 4, 4}, {kPtLoad, 0, 0x190000, 4, 4}});
  // 52 + 32 + 12 keeps the first header whole and cuts the second after 12 bytes.
  cut.resize(52 + 32 + 12);

  std::vector<u8> far = makeElf({{kPtLoad, 0, 0x100000, 4, 4}});
  put32(far, 28, 0xFFFFFFF0);  // a table that starts past the end

  struct Case {
    const char* name;
    // Cases hold references; the four vectors above outlive the loop.
    const std::vector<u8>& file;
  };
  for (const Case& c : {Case{"header size 0", zeroSize}, Case{"header size 56", largerHeaders},
                        Case{"table cut off", cut}, Case{"table past the end", far}}) {
    Memory memory;
    // Every first header here would write at or around 0x100000, so 0xCC left there shows nothing
    // was loaded.
    std::fill(memory.ram.begin(), memory.ram.begin() + 0x200000, 0xCC);
    const LoadResult r = load(c.file, memory);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, "not a loadable ELF") << c.name;
    EXPECT_TRUE(r.image.segments.empty()) << c.name;
    EXPECT_EQ(memory.ram[0x100000], 0xCC) << c.name;  // nothing loaded
  }
}

// Segments that together fill more than RAM fail at the one that passes it.
TEST(ElfLoader, SegmentsFillingMoreThanRamFail) {
  // The first segment zero-fills kRamSize - 16 bytes and the second 16 more, so memory sizes total
  // exactly RAM. The third is inside RAM on its own, yet passes that total, because memory sizes
  // count even where segments overlap.
  const std::vector<u8> file =
      makeElf({{kPtLoad, 0, 0x0, 0, Memory::kRamSize - 16}, {kPtLoad, 0, 0x100000, 0, 16}, {kPtLoad, 0, 0x100000, 0, 16}});
  Memory memory;
  const LoadResult r = load(file, memory);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "not a loadable ELF");
  // The third segment fails, so only the first two are recorded.
  EXPECT_EQ(r.image.segments.size(), 2u);  // RAM is exactly full after the second
}

TEST(ElfLoader, DemoBootProgramMatchesReadelf) {
  const std::filesystem::path path = std::filesystem::path(VELMIRE_FIXTURE_DIR) / "demo-boot.elf";
  std::ifstream in(path, std::ios::binary);
  const std::vector<u8> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty());
  // readelf parses the same file on its own and gives the expected entry point and PT_LOAD
  // segments.
  const testing_support::ReadelfReport reference = testing_support::readelfProgramHeaders(path);
  ASSERT_TRUE(reference.ok);
  ASSERT_FALSE(reference.loads.empty());

  Memory memory;
  // 0xCC everywhere means each zero-fill tail checked below must have been written by the loader.
  std::fill(memory.ram.begin(), memory.ram.end(), 0xCC);
  const LoadResult r = load(file, memory);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.entry, reference.entry);
  ASSERT_EQ(r.image.segments.size(), reference.loads.size());
  bool sawZeroFill = false;
  for (size_t i = 0; i < reference.loads.size(); ++i) {
    const auto& want = reference.loads[i];
    const ElfSegment& got = r.image.segments[i];
    EXPECT_EQ(got.vaddr, want.vaddr);
    EXPECT_EQ(got.fileSize, want.fileSize);
    EXPECT_EQ(got.memSize, want.memSize);
    // A non-null pointer means the whole vaddr..vaddr + memSize range maps into RAM.
    const u8* ram = memory.hostPtr(got.vaddr, got.memSize);
    ASSERT_NE(ram, nullptr);
    // RAM must hold the file bytes from readelf's offset for the file size.
    EXPECT_EQ(std::memcmp(ram, file.data() + want.offset, want.fileSize), 0) << "segment " << i;
    EXPECT_TRUE(std::all_of(ram + want.fileSize, ram + want.memSize, [](u8 b) { return b == 0; })) << "segment " << i;
    // Without at least one memSize > fileSize segment, the zero check above would only ever test
    // empty ranges.
    sawZeroFill |= want.memSize > want.fileSize;
  }
  EXPECT_TRUE(sawZeroFill) << "the demo program has zero-filled data";
}

}  // namespace
