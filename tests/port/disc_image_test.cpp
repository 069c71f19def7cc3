/*
 * Tests how a PS2 disc image is found and checked. bootPathFromSystemCnf reads the BOOT2 value out
 * of SYSTEM.CNF, and checkDisc turns malformed fixture images away. A folder search climbs upward
 * for a `.iso` file, and there are size limits on SYSTEM.CNF and on the boot file. The checks run
 * in a fixed order: open the image as Iso9660, pass it to checkDisc for a BootFile, then give that
 * to readBootFile for the bytes. The search tests change the process's working folder through
 * findFrom and rely on it being put back after each call.
 */
#include "port/disc_image.h"

#include <gtest/gtest.h>

#include "ee/memory.h"
#include "support/iso_builder.h"
#include "support/player_texts.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::IsoBuilder;
using testing_support::TempDir;

namespace {

// Copies the text byte for byte, with no terminator, into the vector form bootPathFromSystemCnf
// takes.
std::vector<u8> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs findDiscImage from the given folder.
std::filesystem::path findFrom(const std::filesystem::path& folder) {
  // findDiscImage searches from the current folder, so the folder is switched here and restored
  // before ec is checked, leaving every later test in the folder it started from.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::error_code ec;
  std::filesystem::path found = findDiscImage(ec);
  std::filesystem::current_path(before);
  EXPECT_FALSE(ec) << ec.message();
  return found;
}

}  // namespace

TEST(DiscImage, BootPathFromSystemCnf) {
  // Spaces and tabs around '=' are dropped, as is a trailing CR LF, but inner spaces stay. Only
  // the first BOOT2 line counts. The key is case-sensitive, must be BOOT2 exactly, and a missing
  // '=' or value gives an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"BOOT2 = cdrom0:\\QRMT_582.19;1\r\nVER = 1.00\r\n", "cdrom0:\\QRMT_582.19;1"},
      {"BOOT2=cdrom0:\\X;1", "cdrom0:\\X;1"},
      {"VER = 1\nBOOT2 \t= A B\nBOOT2 = second\n", "A B"},
      {"BOOT2 = \r\n", ""},
      {"BOOT2", ""},
      {"BOOT", ""},
      {"boot2 = x", ""},
      {"", ""},
  };
  for (const auto& [cnf, expected] : cases) EXPECT_EQ(bootPathFromSystemCnf(bytes(cnf)), expected) << cnf;
}

TEST(DiscImage, ChecksOfTheImage) {
  struct Case {
    const char* image;
    bool ok;
    std::string error;
  };
  // Every image opens as ISO 9660, and only demo.iso passes checkDisc. Each refusal names the
  // image's file name in the same two-language message, except other-game.iso, which gets the
  // shared wrong-disc text.
  const Case cases[] = {
      {"demo.iso", true, ""},
      {"no-system-cnf.iso", false, "no-system-cnf.iso is not a PS2 disc image.\n\nno-system-cnf.iso nao e uma imagem de disco de PS2."},
      {"short-system-cnf.iso", false, "short-system-cnf.iso is not a PS2 disc image.\n\nshort-system-cnf.iso nao e uma imagem de disco de PS2."},
      {"no-boot2-line.iso", false, "no-boot2-line.iso is not a PS2 disc image.\n\nno-boot2-line.iso nao e uma imagem de disco de PS2."},
      {"no-boot-file.iso", false, "no-boot-file.iso is not a PS2 disc image.\n\nno-boot-file.iso nao e uma imagem de disco de PS2."},
      {"other-game.iso", false, testing_support::kExpectedWrongDisc},
  };
  for (const Case& c : cases) {
    Iso9660 iso;
    std::string error;
    ASSERT_TRUE(iso.open(fixture(c.image), error)) << c.image << ": " << error;
    std::optional<BootFile> boot = checkDisc(iso, fixture(c.image), error);
    EXPECT_EQ(boot.has_value(), c.ok) << c.image;
    if (c.ok) {
      // bootPath keeps the BOOT2 value as written, while file.path is the ISO path: "cdrom0:\"
      // becomes "/" and the ";1" suffix is gone.
      EXPECT_EQ(boot->bootPath, "cdrom0:\\QRMT_582.19;1");
      EXPECT_EQ(boot->file.path, "/QRMT_582.19");
    } else {
      EXPECT_EQ(error, c.error) << c.image;
    }
  }
}

TEST(DiscImage, SearchTakesTheNearestFolderWithALowerCaseIso) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a/b/c");
  dir.write("a/upper.ISO", "x");
  dir.write("a/b/not-an-image.iso.txt", "x");
  std::filesystem::create_directories(dir / "a/b/folder.iso");  // a folder, not a file
  // Here there is only an upper-case .ISO, a .iso.txt file and a folder named folder.iso, so
  // nothing inside dir is found. The search may climb above dir into real folders, so a result
  // outside it is accepted.
  EXPECT_TRUE(findFrom(dir / "a/b/c").empty() || !findFrom(dir / "a/b/c").string().starts_with(dir.path().string()));

  dir.write("game.iso", "x");
  EXPECT_EQ(findFrom(dir / "a/b/c"), dir / "game.iso");

  dir.write("a/b/second.iso", "x");
  dir.write("a/b/first.iso", "x");
  // first.iso wins although second.iso was written first, so creation order does not decide. The
  // nearer a/b also beats game.iso at the top.
  EXPECT_EQ(findFrom(dir / "a/b/c"), dir / "a/b/first.iso");
  EXPECT_EQ(findFrom(dir / "a/b"), dir / "a/b/first.iso");
}

TEST(DiscImage, AFileNamedOnlyDotIsoIsAnImage) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  dir.write(".iso", "x");
  // A name that is only ".iso" counts. The later ".ISO" and "x.iso.bak" in a do not, so the search
  // still climbs to the parent.
  EXPECT_EQ(findFrom(dir / "a"), dir / ".iso");
  dir.write("a/x.iso.bak", "x");
  dir.write("a/.ISO", "x");
  EXPECT_EQ(findFrom(dir / "a"), dir / ".iso");
}

// SYSTEM.CNF is read whole only up to 64 KiB; a larger one makes no PS2 disc.
TEST(DiscImage, ASystemCnfAbove64KiBIsNoPs2Disc) {
  // Each size gets a fresh image. A SYSTEM.CNF of exactly kMaxSystemCnfSize bytes passes, and one
  // byte more is refused.
  for (const u32 size : {kMaxSystemCnfSize, kMaxSystemCnfSize + 1}) {
    TempDir dir;
    IsoBuilder image(20);
    image.put(30, 0, "BOOT2 = cdrom0:\\QRMT_582.19;1\r\n");
    // Writing the last byte makes the image actually hold all size bytes of SYSTEM.CNF, so only
    // the size decides.
    image.put(30, size - 1, " ");
    image.put(80, 0, "boot");
    image.setRoot(20, image.directory(20, {IsoBuilder::record(30, size, false, "SYSTEM.CNF;1"),
                                           IsoBuilder::record(80, 4, false, "QRMT_582.19;1")}));
    const auto path = dir.write("cnf.iso", image.bytes());
    Iso9660 iso;
    std::string error;
    ASSERT_TRUE(iso.open(path, error)) << error;
    const std::optional<BootFile> boot = checkDisc(iso, path, error);
    EXPECT_EQ(boot.has_value(), size == kMaxSystemCnfSize) << size;
    if (!boot) {
      EXPECT_EQ(error, "cnf.iso is not a PS2 disc image.\n\ncnf.iso nao e uma imagem de disco de PS2.");
    }
  }
}

// A boot file larger than EE RAM is refused before its bytes are allocated,
// also when the image is large enough to hold it (a sparse file here).
TEST(DiscImage, ABootFileLargerThanEeRamIsNeverRead) {
  TempDir dir;
  IsoBuilder image(40);
  image.put(30, 0, "BOOT2 = cdrom0:\\QRMT_582.19;1\r\n");
  // The image is built once, and only the boot record's size changes between the two passes.
  for (const u32 size : {Memory::kRamSize, Memory::kRamSize + 1}) {
    image.setRoot(20, image.directory(20, {IsoBuilder::record(30, 32, false, "SYSTEM.CNF;1"),
                                           IsoBuilder::record(40, size, false, "QRMT_582.19;1")}));
    const auto path = dir.write("big.iso", image.bytes());
    // Sparse growth to the boot file's sector plus kRamSize and one sector more keeps even the
    // oversized record inside the file. The refusal therefore comes from the size check, not from
    // a short read.
    std::filesystem::resize_file(path, 40 * IsoBuilder::kSector + u64{Memory::kRamSize} + IsoBuilder::kSector);
    Iso9660 iso;
    std::string error;
    ASSERT_TRUE(iso.open(path, error)) << error;
    const std::optional<BootFile> boot = checkDisc(iso, path, error);
    // checkDisc accepts both sizes; the limit lies in readBootFile alone.
    ASSERT_TRUE(boot.has_value()) << error;
    const std::optional<std::vector<u8>> bytes = readBootFile(iso, *boot, error);
    EXPECT_EQ(bytes.has_value(), size == Memory::kRamSize) << size;
    if (bytes) {
      EXPECT_EQ(bytes->size(), size);
    } else {
      EXPECT_EQ(error, "not a loadable ELF");
    }
  }
}
