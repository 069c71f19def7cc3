/*
 * Tests the ISO9660 reader on mastered fixture images and on images built sector by sector with
 * IsoBuilder, which are written to a temporary folder and opened by path. The cases cover path
 * normalization, depth-first listing, lookup and sector reads, then the ways open() rejects
 * damaged trees: each must fail with exactly "corrupt directory tree". Limits such as 16 nesting
 * levels, kMaxRecords and kMaxDirectorySize are probed right at their edges.
 */
#include "disc/iso9660.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/iso_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::IsoBuilder;
using testing_support::TempDir;

namespace {

// Keeps the order files() gives, so comparing against a vector also checks the walk order.
std::vector<std::string> paths(const Iso9660& iso) {
  std::vector<std::string> out;
  for (const auto& f : iso.files()) out.push_back(f.path);
  return out;
}

// Holds the result and the error text together, so a case can check both.
struct Opened {
  bool ok = false;
  std::string error;
};

Opened openBytes(Iso9660& iso, const TempDir& dir, IsoBuilder& image) {
  Opened result;
  // Always writes to "image.iso" in `dir`, so a second call on the same folder overwrites the
  // first image.
  result.ok = iso.open(dir.write("image.iso", image.bytes()), result.error);
  return result;
}

}  // namespace

TEST(Iso9660, NormalizesPlainAndDeviceForms) {
  // A device prefix up to the first colon and a version from the first semicolon are dropped,
  // backslashes and doubled separators become one '/', and ASCII letters are upper-cased. An empty
  // input gives the root "/".
  const std::pair<std::string, std::string> cases[] = {
      {"cdrom0:\\QRMT_582.19;1", "/QRMT_582.19"},
      {"QRMT_582.19", "/QRMT_582.19"},
      {"/qrmt_582.19", "/QRMT_582.19"},
      {"cdrom0:\\\\DATA\\\\MOVIE\\OPEN.PSS;1", "/DATA/MOVIE/OPEN.PSS"},
      {"data//movie/open.pss", "/DATA/MOVIE/OPEN.PSS"},
      {"", "/"},
      {"host:a:b;1;2", "/A:B"},  // only the first colon and first semicolon count
      {"\xC3\xA9t\xC3\xA9", "/\xC3\xA9T\xC3\xA9"},  // ASCII letters only
  };
  // Streaming `in` names the failing input in the message.
  for (const auto& [in, out] : cases) EXPECT_EQ(Iso9660::normalizePath(in), out) << in;
}

TEST(Iso9660, ListsAMasteredImageDepthFirst) {
  Iso9660 iso;
  std::string error;
  // ASSERT stops here, because every later check needs the opened image.
  ASSERT_TRUE(iso.open(fixture("nested.iso"), error)) << error;
  // A folder's whole subtree is listed before its next sibling, so everything under /A comes
  // before /D1.
  std::vector<std::string> expected = {"/A/B/C/LEAF.TXT", "/A/SECOND.BIN"};
  std::string deep;
  // Builds "/D1/D2/.../D16", sixteen nested folders, the deepest the reader walks.
  for (int level = 1; level <= 16; ++level) deep += "/D" + std::to_string(level);
  expected.push_back(deep + "/DEEP.TXT");
  expected.insert(expected.end(), {"/QRMT_582.19", "/SYSTEM.CNF", "/Z.DAT"});
  EXPECT_EQ(paths(iso), expected);

  // The query carries a device prefix, a doubled backslash, lower case and a version, and still
  // finds the file.
  auto leaf = iso.lookup("cdrom0:\\A\\\\B\\C\\leaf.txt;1");
  ASSERT_TRUE(leaf.has_value());
  EXPECT_EQ(leaf->path, "/A/B/C/LEAF.TXT");
  std::vector<u8> bytes = iso.readFile(*leaf);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 5), "BOOT2");
  EXPECT_FALSE(iso.lookup("/A/B/MISSING").has_value());
  // A lower-case name at the full 16-level depth is found too.
  EXPECT_TRUE(iso.lookup(deep + "/deep.txt").has_value());
}

TEST(Iso9660, ReadsSectorsAndReportsShortReads) {
  Iso9660 iso;
  std::string error;
  ASSERT_TRUE(iso.open(fixture("demo.iso"), error)) << error;
  std::vector<u8> sector(Iso9660::kSectorSize);
  // Sector 16 holds the volume descriptor, whose "CD001" identifier starts at byte 1.
  ASSERT_TRUE(iso.readSectors(16, 1, sector.data()));
  EXPECT_EQ(std::string(sector.begin() + 1, sector.begin() + 6), "CD001");
  // The first sector index beyond the image; for a 40-sector image that is 40.
  const u32 past = u32(iso.imageSize() / Iso9660::kSectorSize);
  EXPECT_FALSE(iso.readSectors(past, 1, sector.data()));
  // A failed read does not block the next one.
  EXPECT_TRUE(iso.readSectors(16, 1, sector.data()));
}

TEST(Iso9660, RejectsImagesWithoutAVolumeDescriptor) {
  TempDir dir;
  Iso9660 iso;
  std::string error;
  // A missing file is reported as "cannot open" followed by the path.
  EXPECT_FALSE(iso.open(dir / "missing.iso", error));
  EXPECT_EQ(error, "cannot open " + (dir / "missing.iso").string());

  // 0x8800 is 17 sectors of 2048 bytes, so this image is one byte short of a whole sector 16. It
  // fails even though the identifier at 0x8001 is right.
  std::vector<u8> shortImage(0x8800 - 1, 0);
  std::memcpy(&shortImage[0x8001], "CD001", 5);
  EXPECT_FALSE(iso.open(dir.write("short.iso", shortImage), error));
  EXPECT_EQ(error, "not an ISO9660 image");

  // A 40-sector image with a wrong identifier in sector 16.
  IsoBuilder noId(40);
  noId.put(16, 1, "CD002");
  EXPECT_FALSE(openBytes(iso, dir, noId).ok);
  // A second openBytes call rewrites the same file, only to read the error text.
  EXPECT_EQ(openBytes(iso, dir, noId).error, "not an ISO9660 image");
}

TEST(Iso9660, BrokenDirectoryTreesFail) {
  // A description, printed on failure, paired with a function that damages a fresh 40-sector
  // image.
  struct Case {
    const char* what;
    std::function<void(IsoBuilder&)> build;
  };
  const Case cases[] = {
      {"record shorter than 34 bytes",
       [](IsoBuilder& b) { b.setRoot(20, b.directory(20, {IsoBuilder::record(30, 4, false, "A.BIN", 30)})); }},
      {"name running past its record",
       [](IsoBuilder& b) { b.setRoot(20, b.directory(20, {IsoBuilder::record(30, 4, false, "A", 34, 40)})); }},
      {"record running past the directory's sectors",
       [](IsoBuilder& b) {
         // Eight records of 255 bytes, then one of 40 at offset 2040.
         std::string records;
         // Eight 255-byte records fill 2040 bytes, so the 40-byte record at 2040 ends at 2080,
         // past the 2048 bytes the root covers.
         for (int i = 0; i < 8; ++i) {
           auto r = IsoBuilder::record(30, 1, false, "F" + std::to_string(i), 255);
           records.append(r.begin(), r.end());
         }
         auto last = IsoBuilder::record(30, 1, false, "LAST", 40);
         records.append(last.begin(), last.end());
         b.put(20, 0, records);
         // The root is declared exactly one sector long.
         b.setRoot(20, IsoBuilder::kSector);
       }},
      {"directory extent past the end of the image",
       [](IsoBuilder& b) { b.setRoot(20, b.directory(20, {IsoBuilder::record(5000, 2048, true, "FAR")})); }},
      {"root past the end of the image", [](IsoBuilder& b) { b.setRoot(0xFFFFFFFF, 0xFFFFFFFF); }},
      {"folder containing itself, nested past 16 levels",
       [](IsoBuilder& b) {
         // Folder 21 lists itself, so the walk keeps descending until the depth limit stops it.
         b.setRoot(20, b.directory(20, {IsoBuilder::record(21, 2048, true, "LOOP")}));
         b.directory(21, {IsoBuilder::record(21, 2048, true, "LOOP")});
       }},
  };
  // A fresh folder and image for each case keeps one case's damage out of the next.
  for (const Case& c : cases) {
    TempDir dir;
    IsoBuilder image(40);
    c.build(image);
    Iso9660 iso;
    Opened opened = openBytes(iso, dir, image);
    EXPECT_FALSE(opened.ok) << c.what;
    EXPECT_EQ(opened.error, "corrupt directory tree") << c.what;
  }
}

TEST(Iso9660, SixteenLevelsAreWalkedSeventeenAreNot) {
  // 16 nested folders must open and 17 must fail.
  for (int levels : {16, 17}) {
    TempDir dir;
    IsoBuilder image(64);
    uint32_t lba = 20;
    std::vector<uint32_t> chain;
    // Consecutive sectors from 20: chain[0] is the root, and chain[levels] holds the file record.
    for (int i = 0; i <= levels; ++i) chain.push_back(lba + uint32_t(i));
    // chain[0] is the root; chain[i] holds folder i + 1, the last one a file.
    for (int i = levels; i >= 0; --i) {
      // The deepest directory holds LEAF.TXT (one byte at sector 60). Each other directory holds
      // one folder record, L1, L2 and so on, pointing at the next sector.
      auto child = i == levels ? IsoBuilder::record(60, 1, false, "LEAF.TXT;1")
                               : IsoBuilder::record(chain[size_t(i) + 1], 2048, true, "L" + std::to_string(i + 1));
      uint32_t size = image.directory(chain[size_t(i)], {child});
      if (i == 0) image.setRoot(chain[0], size);
    }
    Iso9660 iso;
    Opened opened = openBytes(iso, dir, image);
    EXPECT_EQ(opened.ok, levels == 16) << levels << ": " << opened.error;
  }
}

TEST(Iso9660, ZeroLengthRecordsSkipToTheNextSectorAndEmptyFoldersAreFine) {
  TempDir dir;
  IsoBuilder image(40);
  // Sector 20: one file, then padding; sector 21: another file.
  image.setRoot(20, 2 * IsoBuilder::kSector);
  auto first = IsoBuilder::record(30, 3, false, "FIRST.TXT;1");
  auto empty = IsoBuilder::record(31, 0, true, "EMPTY");
  auto emptyFar = IsoBuilder::record(0xFFFFFFFF, 0, true, "FAR");  // size 0: its extent is never read
  auto second = IsoBuilder::record(30, 3, false, "SECOND.TXT;1");
  // Three records and then zeros. The zero length byte after them sends the reader to the start of
  // sector 21.
  image.put(20, 0,
            std::string(first.begin(), first.end()) + std::string(empty.begin(), empty.end()) +
                std::string(emptyFar.begin(), emptyFar.end()));
  image.put(21, 0, std::string(second.begin(), second.end()));
  image.put(30, 0, "abc");
  Iso9660 iso;
  Opened opened = openBytes(iso, dir, image);
  ASSERT_TRUE(opened.ok) << opened.error;
  // Folders are not listed themselves, and the empty ones add nothing.
  EXPECT_EQ(paths(iso), (std::vector<std::string>{"/FIRST.TXT", "/SECOND.TXT"}));
}

TEST(Iso9660, FilePastTheEndIsListedButReadsNothing) {
  TempDir dir;
  IsoBuilder image(40);
  // All four files start at sector 39, the image's last. HUGE and EDGE run past the end, EDGE by
  // one byte, FITS ends exactly at the end, and FAR starts at sector 0xFFFFFFFF.
  image.setRoot(20, image.directory(20, {IsoBuilder::record(39, 0xFFFFFFF0, false, "HUGE.BIN;1"),
                                         IsoBuilder::record(39, 2049, false, "EDGE.BIN;1"),
                                         IsoBuilder::record(39, 2048, false, "FITS.BIN;1"),
                                         IsoBuilder::record(0xFFFFFFFF, 16, false, "FAR.BIN;1")}));
  Iso9660 iso;
  Opened opened = openBytes(iso, dir, image);
  ASSERT_TRUE(opened.ok) << opened.error;
  // Files whose extent lies outside the image are still listed.
  ASSERT_EQ(iso.files().size(), 4u);
  // A read that would run past the image returns nothing at all, not a partial extent.
  EXPECT_TRUE(iso.readFile(*iso.lookup("HUGE.BIN")).empty());
  EXPECT_TRUE(iso.readFile(*iso.lookup("EDGE.BIN")).empty());
  // An extent ending exactly at the image's end reads whole.
  EXPECT_EQ(iso.readFile(*iso.lookup("FITS.BIN")).size(), 2048u);
  EXPECT_TRUE(iso.readFile(*iso.lookup("FAR.BIN")).empty());
}

TEST(Iso9660, DuplicatePathsFindTheFirst) {
  TempDir dir;
  IsoBuilder image(40);
  // Both records normalize to "/SAME.BIN"; the first one listed, at sector 30, wins.
  image.setRoot(20, image.directory(20, {IsoBuilder::record(30, 1, false, "SAME.BIN;1"),
                                         IsoBuilder::record(31, 1, false, "same.bin;2")}));
  Iso9660 iso;
  ASSERT_TRUE(openBytes(iso, dir, image).ok);
  EXPECT_EQ(iso.lookup("same.bin")->lba, 30u);
}

TEST(Iso9660, ATreeOfMillionsOfRecordsIsCutOff) {
  // Four levels of 60 records that all name the same next folder: 60^4 records
  // to walk in a tiny image.
  TempDir dir;
  IsoBuilder image(40);
  // Directories sit two sectors apart because each folder record declares 4096 bytes. Each level
  // holds 58 records naming the next level, and the last level holds only file records.
  for (uint32_t level = 0; level < 4; ++level) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 58; ++i) {
      std::string name = "N" + std::to_string(i);
      records.push_back(level == 3 ? IsoBuilder::record(30, 1, false, name)
                                   : IsoBuilder::record(22 + 2 * level, 4096, true, name));
    }
    uint32_t size = image.directory(20 + 2 * level, records);
    if (level == 0) image.setRoot(20, size);
  }
  Iso9660 iso;
  Opened opened = openBytes(iso, dir, image);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "corrupt directory tree");
  // Even when the walk is cut off, the list never grows past kMaxRecords.
  EXPECT_LE(iso.files().size(), Iso9660::kMaxRecords);
}

TEST(Iso9660, DirectoriesLargerThanTheLimitAreNotBuffered) {
  // A root of exactly the limit (all padding) is walked; one byte more is a
  // broken record, even when the image is large enough to hold it.
  for (const u32 size : {Iso9660::kMaxDirectorySize, Iso9660::kMaxDirectorySize + 1}) {
    TempDir dir;
    // Enough sectors for a root of kMaxDirectorySize + 1 bytes, so the failure comes from the size
    // limit and not from the image's end.
    IsoBuilder image(20 + Iso9660::kMaxDirectorySize / IsoBuilder::kSector + 1);
    // Nothing is put in the root, so it is all zero padding.
    image.setRoot(20, size);
    Iso9660 iso;
    Opened opened = openBytes(iso, dir, image);
    EXPECT_EQ(opened.ok, size == Iso9660::kMaxDirectorySize) << size << ": " << opened.error;
    // On success the error text stays empty.
    EXPECT_EQ(opened.error, opened.ok ? "" : "corrupt directory tree");
  }
}

// Two records per level that lead to the same next directory, 16 levels deep,
// a file at the bottom: walked as a tree that is 65,536 walks of the bottom
// directory. A directory reached a second time ends the walk at once.
TEST(Iso9660, ADirectoryReachedTwiceIsABrokenTree) {
  TempDir dir;
  IsoBuilder image(40);
  constexpr uint32_t kLevels = 16;
  // Seventeen directories at consecutive sectors from 20. Each one above the bottom holds two
  // folder records, A and B, both naming the next sector.
  for (uint32_t level = 0; level <= kLevels; ++level) {
    const uint32_t lba = 20 + level;
    std::vector<std::vector<uint8_t>> records;
    if (level == kLevels) {
      records.push_back(IsoBuilder::record(39, 1, false, "BOTTOM.TXT;1"));
    } else {
      for (const char* name : {"A", "B"}) records.push_back(IsoBuilder::record(lba + 1, 2048, true, name));
    }
    const uint32_t size = image.directory(lba, records);
    if (level == 0) image.setRoot(lba, size);
  }
  Iso9660 iso;
  Opened opened = openBytes(iso, dir, image);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "corrupt directory tree");
  // The first way down lists the file once; the second fork stops the walk.
  std::string first;
  // Sixteen "/A" steps, the way through the A records only.
  for (uint32_t level = 0; level < kLevels; ++level) first += "/A";
  EXPECT_EQ(paths(iso), std::vector<std::string>{first + "/BOTTOM.TXT"});
}

// Names on the disc are listed as they stand, in upper case: one that holds a
// separator or a control byte could never be looked up as listed, so it is a
// broken tree, for files and directories alike.
TEST(Iso9660, RecordNamesWithSeparatorsOrControlBytesAreABrokenTree) {
  // Each name is paired with whether its record is a folder. Only the name starting with "OK" is
  // valid.
  const std::pair<std::string, bool> cases[] = {
      {"A:B.TXT;1", false}, {"X:", true},           {"A/B;1", false},         {"A\\B;1", false},
      {"A\x05" "B;1", false}, {std::string("A\0B", 3), false}, {"A\x7F;1", false}, {"OK-\xC3\x89.TXT;1", false},
  };
  for (const auto& [name, directory] : cases) {
    TempDir dir;
    IsoBuilder image(40);
    // A folder record points at sector 21 with size 0; a file record points at sector 30 with size
    // 1.
    image.setRoot(20, image.directory(20, {IsoBuilder::record(directory ? 21 : 30, directory ? 0 : 1, directory, name)}));
    Iso9660 iso;
    Opened opened = openBytes(iso, dir, image);
    const bool valid = name.starts_with("OK");
    EXPECT_EQ(opened.ok, valid) << name;
    EXPECT_EQ(opened.error, valid ? "" : "corrupt directory tree") << name;
    if (valid) {
      EXPECT_EQ(paths(iso), std::vector<std::string>{"/OK-\xC3\x89.TXT"});
      // The lower-case query matches, because only ASCII letters change case and the other bytes
      // compare as they stand.
      EXPECT_TRUE(iso.lookup("ok-\xC3\x89.txt").has_value());
    }
  }
}

// A record with an empty name, or one that is only a version, would list
// paths with "//" in them ("/DATA//B.BIN"), which no look-up can find. The
// smallest image the reader takes: the root, DATA, the record's folder and
// its file after the volume descriptor.
TEST(Iso9660, EmptyRecordNamesAreABrokenTree) {
  // Empty names and bare versions as both folder and file records; only "OK;1" is valid.
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {";1", true}, {"", false}, {";1", false}, {";", false}, {"OK;1", true},
  };
  for (const auto& [name, directory] : cases) {
    TempDir dir;
    IsoBuilder image(21);
    // The four directories and the file fill sectors 17 to 20, straight after the volume
    // descriptor.
    const uint32_t kRoot = 17, kData = 18, kInner = 19, kFile = 20;
    image.put(kFile, 0, "bytes");
    image.directory(kInner, {IsoBuilder::record(kFile, 5, false, "B.BIN;1")});
    // In the folder case the record leads to the folder holding B.BIN; in the file case it names
    // the file itself, directly inside DATA.
    const auto record = directory ? IsoBuilder::record(kInner, IsoBuilder::kSector, true, name)
                                  : IsoBuilder::record(kFile, 5, false, name);
    image.directory(kData, {record});
    image.setRoot(kRoot, image.directory(kRoot, {IsoBuilder::record(kData, IsoBuilder::kSector, true, "DATA")}));
    // Checks the builder kept the image at 21 sectors and did not grow it.
    ASSERT_EQ(image.bytes().size(), 21u * IsoBuilder::kSector);

    Iso9660 iso;
    const Opened opened = openBytes(iso, dir, image);
    const bool valid = name.starts_with("OK");
    EXPECT_EQ(opened.ok, valid) << '"' << name << '"' << directory;
    EXPECT_EQ(opened.error, valid ? "" : "corrupt directory tree") << '"' << name << '"' << directory;
    if (valid) {
      // "OK;1" is listed as "OK", with the version dropped, inside the path.
      EXPECT_EQ(paths(iso), std::vector<std::string>{"/DATA/OK/B.BIN"});
      EXPECT_EQ(iso.readFile(*iso.lookup("data/ok/b.bin")), (std::vector<u8>{'b', 'y', 't', 'e', 's'}));
    }
  }
}
