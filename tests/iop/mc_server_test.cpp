// The memory card in a temporary host folder, driven through real calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/mc_server.h"
#include "support/sif_bench.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SifBench;

// The mcserv server id, then EE addresses for the information block, the listing table of 64-byte
// entries, the data buffer, and the area that a read also writes.
constexpr uint32_t kMcserv = 0x80000400;
constexpr uint32_t kBlock = 0x00400000;
constexpr uint32_t kTable = 0x00410000;
constexpr uint32_t kData = 0x00420000;
constexpr uint32_t kArea = 0x00430000;

// Gives the whole host file as bytes, or an empty string if it cannot be opened.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct McBench : SifBench {
  testing_support::TempDir temp;
  fs::path card;
  uint32_t handle = 0;

  // The card folder is set after init and before the bind, and card0 beneath it is only created by
  // the first request.
  McBench() {
    init();
    sif.memoryCardFolder = temp.path() / "memcard";
    card = sif.memoryCardFolder / "card0";
    handle = bound(kMcserv);
  }
  McServer& server() { return static_cast<McServer&>(*sif.servers.at(kMcserv)); }

  // Each request sends its packet and takes the 4-byte answer at kAnswer, read back as a signed
  // result.
  int32_t request(uint32_t function, const std::vector<uint8_t>& bytes) {
    call(handle, function, bytes, 4);
    take();
    return static_cast<int32_t>(readEeWords(kAnswer, 1)[0]);
  }
  // The words start at byte 0 and the name starts at byte 20 with a zero after it. The packet is
  // padded to at least 20 + name length + 1 bytes, so a name with no words gives 21 bytes.
  static std::vector<uint8_t> args(const std::vector<uint32_t>& words, const std::string& name = "") {
    std::vector<uint8_t> bytes = testing_support::wordBytes(words);
    bytes.resize(std::max<size_t>(bytes.size(), 20 + name.size() + 1), 0);
    std::copy(name.begin(), name.end(), bytes.begin() + 20);
    return bytes;
  }
  // Word 1 is the port and word 7 is the EE block that receives type, free clusters and the
  // formatted flag.
  int32_t getInfo(uint32_t port = 0) { return request(1, args({0, port, 0, 0, 0, 0, 0, kBlock})); }
  int32_t open(const std::string& name, uint32_t mode) { return request(2, args({0, 0, mode}, name)); }
  int32_t close(uint32_t fd) { return request(3, args({fd})); }
  int32_t seek(uint32_t fd, int32_t offset, uint32_t origin) {
    return request(4, args({fd, 0, 0, 0, static_cast<uint32_t>(offset), origin}));
  }
  // Word 3 is the size, word 6 the EE destination and word 7 the area.
  int32_t read(uint32_t fd, uint32_t size) { return request(5, args({fd, 0, 0, size, 0, 0, kData, kArea})); }
  // Word 3 counts the data at kData, and word 5 counts the leading bytes placed at byte 32 of a
  // 48-byte packet. The leading bytes are written before the data, and both count in the result.
  int32_t write(uint32_t fd, const std::string& data, const std::string& lead) {
    writeEe(kData, std::vector<uint8_t>(data.begin(), data.end()));
    std::vector<uint8_t> bytes = args({fd, 0, 0, static_cast<uint32_t>(data.size()), 0,
                                       static_cast<uint32_t>(lead.size()), kData, 0});
    bytes.resize(48, 0);
    std::copy(lead.begin(), lead.end(), bytes.begin() + 32);
    return request(6, bytes);
  }
  int32_t getDir(const std::string& pattern, uint32_t max, bool more = false) {
    // Word 2 continues the previous listing, word 3 caps the entries and word 4 is the table
    // address.
    return request(13, args({0, 0, more ? 1u : 0u, max, kTable}, pattern));
  }
  int32_t rename(const std::string& name, const std::string& newName) {
    // The new name sits at +32 of a 64-byte entry at kData, and flag 0x10 in word 2 asks for the
    // name change.
    std::vector<uint8_t> entry(64, 0);
    std::copy(newName.begin(), newName.end(), entry.begin() + 32);
    writeEe(kData, entry);
    return request(14, args({0, 0, 0x10, 0, kData}, name));
  }
  int32_t remove(const std::string& name) { return request(15, args({0}, name)); }
  // Each table entry is 64 bytes with its name at +32, read up to the first zero.
  std::string entryName(uint32_t slot) {
    std::vector<uint8_t> bytes = readEe(kTable + 64 * slot + 32, 32);
    return std::string(reinterpret_cast<const char*>(bytes.data()));
  }
};

TEST(McServer, InformationCreatesTheCardAndCountsFreeClusters) {
  McBench b;
  EXPECT_FALSE(fs::exists(b.card));
  // The request that creates the card answers −1, while later ones answer 0 and leave type 2, 8000
  // free clusters and formatted 1 at +144.
  EXPECT_EQ(b.getInfo(), -1) << "the first request";
  EXPECT_TRUE(fs::is_directory(b.card));
  EXPECT_EQ(b.readEeWords(kBlock, 2), (std::vector<uint32_t>{2, 8000}));
  EXPECT_EQ(b.readEeWords(kBlock + 144, 1)[0], 1u);
  EXPECT_EQ(b.log().back(), "mcGetInfo port 0 slot 0 -> -1 (type 2, free 8000, formatted 1) block 0x00400000");
  EXPECT_EQ(b.getInfo(), 0);
  // One 1-byte file in one folder: 2 + 2 clusters.
  fs::create_directories(b.card / "SAVE");
  std::ofstream(b.card / "SAVE" / "DATA", std::ios::binary) << 'x';
  EXPECT_EQ(b.getInfo(), 0);
  EXPECT_EQ(b.readEeWords(kBlock + 4, 1)[0], 7996u);
  // A 1,025-byte file takes two data clusters and one more.
  std::ofstream(b.card / "SAVE" / "BIG", std::ios::binary) << std::string(1025, 'y');
  EXPECT_EQ(b.getInfo(), 0);
  EXPECT_EQ(b.readEeWords(kBlock + 4, 1)[0], 7993u);
  // The block is preset to 9, 9 so that the zeros written for the empty port 1 can be seen.
  b.writeEeWords(kBlock, {9, 9});
  EXPECT_EQ(b.getInfo(1), -10);
  EXPECT_EQ(b.readEeWords(kBlock, 2), (std::vector<uint32_t>{0, 0})) << "no card in port 1";
}

TEST(McServer, OpenModes) {
  McBench b;
  b.getInfo();
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t result;
  };
  // The cases run in order on one card: /SAVE exists only from the third case on, and the last
  // case finds the file created by the one before.
  const Case cases[] = {
      {"/SAVE/DATA", 0x1, -4},       // missing, no create
      {"/SAVE/DATA", 0x203, -4},     // create in a folder that does not exist
      {"/SAVE", 0x40, 0},            // make the folder
      {"/SAVE", 0x40, -5},           // it exists
      {"/NONE/SUB", 0x40, -4},       // its parent does not
      {"/SAVE", 0x1, -5},            // a folder is no file
      {"/SAVE/DATA", 0x203, 0},      // created
      {"SAVE/DATA", 0x1, 1},         // a name without '/' reads as if it had one
  };
  for (const Case& c : cases) EXPECT_EQ(b.open(c.name, c.mode), c.result) << c.name << " 0x" << std::hex << c.mode;
  EXPECT_TRUE(fs::is_regular_file(b.card / "SAVE" / "DATA"));
  EXPECT_EQ(b.log().back(), "mcOpen \"SAVE/DATA\" mode 0x1 -> 1");
  // Word 1 set to 1 asks for port 1, which holds no card.
  EXPECT_EQ(b.request(2, McBench::args({1, 0, 1}, "/SAVE/DATA")), -10) << "port 1";
  // Sixteen descriptors at most.
  for (int i = 2; i < 16; ++i) EXPECT_EQ(b.open("/SAVE/DATA", 1), i);
  EXPECT_EQ(b.open("/SAVE/DATA", 1), -7);
  EXPECT_EQ(b.close(5), 0);
  // A descriptor that is already closed answers −4.
  EXPECT_EQ(b.close(5), -4);
  EXPECT_EQ(b.open("/SAVE/DATA", 1), 5) << "the lowest free descriptor";
}

TEST(McServer, WritesWithLeadingBytesReadsAndSeeks) {
  McBench b;
  b.getInfo();
  b.open("/SAVE", 0x40);
  const uint32_t fd = static_cast<uint32_t>(b.open("/SAVE/DATA", 0x203));
  // "abc" goes before "WXYZ", so the result counts 3 + 4 = 7 bytes.
  EXPECT_EQ(b.write(fd, "WXYZ", "abc"), 7);
  EXPECT_EQ(readFile(b.card / "SAVE" / "DATA"), "abcWXYZ");
  EXPECT_EQ(b.write(fd, "12", ""), 2);
  EXPECT_EQ(readFile(b.card / "SAVE" / "DATA"), "abcWXYZ12");
  EXPECT_EQ(b.seek(fd, 2, 0), 2);
  // At offset 2 the two leading bytes overwrite "cW" and the rest of the file stays.
  EXPECT_EQ(b.write(fd, "", "--"), 2) << "leading bytes alone";
  EXPECT_EQ(readFile(b.card / "SAVE" / "DATA"), "ab--XYZ12");
  // Origin 1 counts from the current position, and a target below zero is clamped to 0.
  EXPECT_EQ(b.seek(fd, -100, 1), 0) << "before the start lands on 0";
  // Origin 2 counts from the end: 9 − 2 = 7.
  EXPECT_EQ(b.seek(fd, -2, 2), 7);
  b.writeEeWords(kArea, {1, 2, 3, 4});
  // From 7 only 2 of the 10 bytes remain, and the four words at kArea come back as zero.
  EXPECT_EQ(b.read(fd, 10), 2);
  EXPECT_EQ(b.readEe(kData, 2), (std::vector<uint8_t>{'1', '2'}));
  EXPECT_EQ(b.readEeWords(kArea, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(b.seek(fd, 0, 0), 0);
  EXPECT_EQ(b.read(fd, 4), 4);
  EXPECT_EQ(b.readEe(kData, 4), (std::vector<uint8_t>{'a', 'b', '-', '-'}));
  // Read-only descriptors, closed ones and unmapped sources refuse.
  const uint32_t ro = static_cast<uint32_t>(b.open("/SAVE/DATA", 1));
  EXPECT_EQ(b.write(ro, "x", ""), -5);
  // Descriptor 9 was never opened.
  EXPECT_EQ(b.write(9, "x", ""), -5);
  EXPECT_EQ(b.read(9, 1), -4);
  // The source 0x0BF00000 is not mapped EE memory.
  EXPECT_EQ(b.request(6, McBench::args({fd, 0, 0, 4, 0, 0, 0x0BF00000, 0})), -5);
  // A write ending past the card's 8,000 KiB.
  EXPECT_EQ(b.seek(fd, 8000 * 1024 - 1, 0), 8000 * 1024 - 1);
  EXPECT_EQ(b.write(fd, "xy", ""), -3);
  EXPECT_EQ(readFile(b.card / "SAVE" / "DATA"), "ab--XYZ12");
}

TEST(McServer, AFailedWriteLeavesTheOldFile) {
  McBench b;
  b.getInfo();
  const uint32_t fd = static_cast<uint32_t>(b.open("/DATA", 0x203));
  EXPECT_EQ(b.write(fd, "old", ""), 3);
  // A folder where the temporary file goes: the host refuses the write.
  fs::create_directories(b.server().workFolder() / "write.tmp" / "x");
  EXPECT_EQ(b.seek(fd, 0, 0), 0);
  EXPECT_EQ(b.write(fd, "new!", ""), -3);
  EXPECT_EQ(readFile(b.card / "DATA"), "old");
  EXPECT_FALSE(fs::exists(b.card / "write.tmp")) << "nothing is left on the card";
  // The work folder lies outside the card: listings never see it, and a new
  // bind clears it.
  EXPECT_EQ(b.getDir("/*", 10), 1);
  // A new server on the same folder starts with no work folder.
  McServer fresh(b.sif.memoryCardFolder);
  EXPECT_FALSE(fs::exists(fresh.workFolder()));
}

TEST(McServer, Listings) {
  // The zone is UTC so the file time below reaches the listing without a local offset.
  setenv("TZ", "UTC", 1);
  tzset();
  McBench b;
  b.getInfo();
  fs::create_directories(b.card / "SAVE1");
  fs::create_directories(b.card / "SAVE2");
  std::ofstream(b.card / "SAVE1" / "icon.sys", std::ios::binary) << std::string(964, 'i');
  std::ofstream(b.card / "SAVE1" / "DATA0", std::ios::binary) << "d";
  // 2024-03-05 06:07:08 UTC.
  const auto when = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{6} +
                    std::chrono::minutes{7} + std::chrono::seconds{8};
  fs::last_write_time(b.card / "SAVE1" / "icon.sys", std::chrono::file_clock::from_sys(when));

  EXPECT_EQ(b.getDir("/*", 10), 2) << "the root has no dots";
  std::vector<std::string> names = {b.entryName(0), b.entryName(1)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SAVE1", "SAVE2"}));
  // The attribute word at +20 holds 0x8427 in its low half for a folder.
  EXPECT_EQ(b.readEeWords(kTable + 16, 2)[1] & 0xFFFF, 0x8427u) << "folder attributes";

  // With a cap of 3, the listing gives ".", "..", and one file, and the continued listing gives
  // the remaining one.
  EXPECT_EQ(b.getDir("/SAVE1/*", 3), 3);
  EXPECT_EQ(b.entryName(0), ".");
  EXPECT_EQ(b.entryName(1), "..");
  EXPECT_EQ(b.getDir("/SAVE1/*", 3, true), 1) << "continued where it stopped";
  EXPECT_EQ(b.log().back(), "mcGetDir \"/SAVE1/*\" -> 1");

  EXPECT_EQ(b.getDir("/SAVE1/icon.*", 5), 1);
  const std::vector<uint8_t> entry = b.readEe(kTable, 64);
  // Byte 0 is 0, then seconds 8, minutes 7, hours 6, day 5, month 3, and the year 2024 as 0x07E8
  // in little-endian order. The same 8 bytes fill both date fields.
  const std::vector<uint8_t> date = {0, 8, 7, 6, 5, 3, 0xE8, 0x07};
  EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.begin() + 8), date);
  EXPECT_EQ(std::vector<uint8_t>(entry.begin() + 8, entry.begin() + 16), date);
  // The size is 964 and the attribute is 0x8497 for a file.
  EXPECT_EQ(b.readEeWords(kTable + 16, 2), (std::vector<uint32_t>{964, 0x8497}));
  EXPECT_EQ(b.entryName(0), "icon.sys");
  EXPECT_EQ(b.getDir("/SAVE1/?ATA0", 5), 1);
  EXPECT_EQ(b.getDir("/NONE/*", 5), -4);
  EXPECT_EQ(b.log().back(), "mcGetDir \"/NONE/*\" -> no such folder");
  EXPECT_EQ(b.request(13, McBench::args({1, 0, 0, 5, kTable}, "/*")), -10);
  // Free entries of a folder.
  EXPECT_EQ(b.request(18, McBench::args({0}, "/SAVE1")), 1022);
  EXPECT_EQ(b.request(18, McBench::args({0}, "/SAVE1/DATA0")), -4);
}

TEST(McServer, Wildcards) {
  struct Case {
    const char *pattern, *name;
    bool match;
  };
  // '*' matches any run of characters, even an empty one; '?' matches exactly one character;
  // letters match only in the same case.
  const Case cases[] = {
      {"*", "", true},          {"*", "ABC", true},        {"A*", "ABC", true},      {"*C", "ABC", true},
      {"A?C", "ABC", true},     {"A?C", "AC", false},      {"a*", "ABC", false},     {"*B*", "ABC", true},
      {"*.sys", "icon.sys", true}, {"*.sys", "icon.sy", false}, {"", "", true},   {"", "A", false},
      {"**", "x", true},        {"?", "", false},          {"A*B*C", "AxxBxxC", true}, {"A*B*C", "AxxCxxB", false},
  };
  for (const Case& c : cases) EXPECT_EQ(matchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(McServer, DeletesAndRenames) {
  McBench b;
  b.getInfo();
  fs::create_directories(b.card / "SAVE");
  std::ofstream(b.card / "SAVE" / "DATA", std::ios::binary) << "d";
  // A folder that still holds a file answers −6.
  EXPECT_EQ(b.remove("/SAVE"), -6) << "not empty";
  EXPECT_EQ(b.remove("/SAVE/NONE"), -4);
  EXPECT_EQ(b.rename("/SAVE/DATA", "DATA2"), 0);
  EXPECT_TRUE(fs::exists(b.card / "SAVE" / "DATA2"));
  // Flags 0 in word 2 change nothing, yet the answer is 0.
  EXPECT_EQ(b.request(14, McBench::args({0, 0, 0x00, 0, kData}, "/SAVE/DATA2")), 0) << "other flags: nothing";
  EXPECT_EQ(b.remove("/SAVE/DATA2"), 0);
  EXPECT_EQ(b.log().back(), "mcDelete \"/SAVE/DATA2\"");
  EXPECT_EQ(b.remove("/SAVE"), 0);
  EXPECT_FALSE(fs::exists(b.card / "SAVE"));
  // A format on port 0 keeps the saves and answers 0, while port 1 answers −10.
  EXPECT_EQ(b.request(16, McBench::args({0, 0})), 0);
  EXPECT_EQ(b.log().back(), "mcFormat (kept existing saves)");
  EXPECT_EQ(b.request(16, McBench::args({0, 1})), -10);
  // These function numbers answer 0 with an empty packet.
  for (const uint32_t f : {10u, 17u, 21u, 53u}) EXPECT_EQ(b.request(f, {}), 0);
  // Function 254 answers 12 bytes: 0, 522 and 526.
  b.call(b.handle, 254, {}, 12);
  b.take();
  EXPECT_EQ(b.readEeWords(SifBench::kAnswer, 3), (std::vector<uint32_t>{0, 522, 526}));
  // Function 7 stops the CPU with a detail naming the function and the packet size: one word
  // padded to 21 bytes.
  b.request(7, McBench::args({1}));
  EXPECT_EQ(b.cpu.stopDetail, "mcserv function 0x7 (21 bytes)");
}

TEST(McServer, NamesStayInsideTheCard) {
  McBench b;
  b.getInfo();
  // Files outside the card that a name must never reach.
  const fs::path outside = b.sif.memoryCardFolder / "x";
  std::ofstream(outside, std::ios::binary) << "outside";
  std::ofstream(b.temp.path() / "x", std::ios::binary) << "further out";
  std::ofstream(b.temp.path() / "b", std::ios::binary) << "b";

  struct Case {
    const char* name;
    const char* inside;  // where it lands under card0; empty: it names nothing
  };
  // A ".." is stopped at the card root, so "../x" lands on card0/x. Drive prefixes, colons,
  // control characters and device names, with or without an extension, name nothing, while COM0 is
  // an ordinary name.
  const Case cases[] = {
      {"../x", "x"},        {"/../../x", "x"}, {"a/../../b", "b"}, {"\\..\\x", "x"},
      {"C:x", ""},          {"CON", ""},       {"con.txt", ""},    {"LPT1", ""},
      {"x:y", ""},          {"a\x01z", ""},    {"/SAVE/NUL.dat", ""}, {"COM0", "COM0"},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> path = b.server().hostPath(c.name);
    // An empty inside means hostPath refuses the name, and create, make-folder and delete each
    // answer −4.
    if (*c.inside == 0) {
      EXPECT_FALSE(path.has_value()) << c.name;
      EXPECT_EQ(b.open(c.name, 0x203), -4) << c.name;
      EXPECT_EQ(b.open(c.name, 0x40), -4) << c.name;
      EXPECT_EQ(b.remove(c.name), -4) << c.name;
      continue;
    }
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(*path, b.card / c.inside) << c.name;
    const int32_t fd = b.open(c.name, 0x203);
    EXPECT_GE(fd, 0) << c.name;
    EXPECT_EQ(b.write(static_cast<uint32_t>(fd), "in", ""), 2);
    EXPECT_EQ(b.close(static_cast<uint32_t>(fd)), 0);
    EXPECT_EQ(readFile(b.card / c.inside).substr(0, 2), "in") << c.name;
    EXPECT_EQ(b.remove(c.name), 0) << c.name;
  }
  // The empty name and "/.." both resolve to the card root itself.
  EXPECT_EQ(*b.server().hostPath(""), b.card);
  EXPECT_EQ(*b.server().hostPath("/.."), b.card);

  // Renames: one plain name in the same folder, not yet taken; never the root.
  fs::create_directories(b.card / "SAVE");
  std::ofstream(b.card / "SAVE" / "DATA", std::ios::binary) << "d";
  std::ofstream(b.card / "SAVE" / "TAKEN", std::ios::binary) << "t";
  // Each of these new names answers −5 and leaves both files as they were.
  for (const char* newName : {"../x", "a/b", "a\\b", "TAKEN", "", ".", "..", "C:x", "CON", "\x01"}) {
    EXPECT_EQ(b.rename("/SAVE/DATA", newName), -5) << newName;
  }
  EXPECT_EQ(b.rename("/", "ROOT"), -5);
  EXPECT_EQ(b.rename("/..", "ROOT"), -5);
  EXPECT_EQ(b.remove("/"), -5) << "the root is never deleted";
  EXPECT_TRUE(fs::is_directory(b.card));
  EXPECT_EQ(readFile(b.card / "SAVE" / "DATA"), "d");
  EXPECT_EQ(readFile(b.card / "SAVE" / "TAKEN"), "t");
  EXPECT_EQ(readFile(outside), "outside");
  EXPECT_EQ(readFile(b.temp.path() / "x"), "further out");
  EXPECT_EQ(readFile(b.temp.path() / "b"), "b");
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(b.sif.memoryCardFolder)) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  // Beside card0 and x, the only entry allowed in the top folder is card0.tmp, which may or may
  // not exist at this point.
  EXPECT_TRUE(top == (std::vector<std::string>{"card0", "card0.tmp", "x"}) || top == (std::vector<std::string>{"card0", "x"}));
}

}  // namespace

namespace {

// The card folder's parent is a regular file, so card0 cannot be created. The first request stops
// the CPU as unimplemented, with a detail that starts with the path.
TEST(McServer, ACardFolderThatCannotBeMadeStopsTheRun) {
  testing_support::TempDir temp;
  std::ofstream(temp.path() / "file", std::ios::binary) << "not a folder";
  SifBench b;
  b.init();
  b.sif.memoryCardFolder = temp.path() / "file";
  const uint32_t handle = b.bound(kMcserv);
  b.call(handle, 1, McBench::args({0, 0, 0, 0, 0, 0, 0, kBlock}), 4);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_TRUE(b.cpu.stopDetail.starts_with("memory card folder " + (temp.path() / "file" / "card0").string() + ": "))
      << b.cpu.stopDetail;
}

}  // namespace
