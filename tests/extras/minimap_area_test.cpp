// The area model loaded from the fixture disc, which xorriso wrote: the EE
// tables name the blocks' sectors in FILEDATA.BIN, and every way a block
// fails to load leaves the cache empty with the area current.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "disc/iso9660.h"
#include "ee/memory.h"
#include "extras/minimap.h"
#include "support/disc_reference.h"
#include "support/minimap_disc.h"
#include "support/process.h"
#include "support/room_model_text.h"

using namespace testing_support;

namespace {

constexpr uint32_t kAreaIndices = 0x952CE0;
constexpr uint32_t kBlockRecords = 0x938C08;
constexpr uint32_t kRecords = 0x00A00000;  // where this test keeps the file records
constexpr uint32_t kJunk = 0xBEEF;         // the unused low half of word 0

uint32_t lengthUnits(const std::vector<uint8_t>& block) { return uint32_t(block.size() / 8); }

class MinimapArea : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(disc.open(fixture("minimap.iso"), error)) << error;
    minimap.memory = &memory;
  }

  void put(uint32_t address, uint32_t value) {
    uint8_t* p = memory.hostPtr(address, 4);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &value, 4);
  }
  // Area `area` uses map block `index`, whose file record holds the two words.
  void mapArea(int32_t area, uint32_t index, uint32_t word0, uint32_t word1) {
    const uint32_t record = kRecords + 8 * index;
    put(kAreaIndices + 4 * uint32_t(area), index);
    put(kBlockRecords + 4 * index, record);
    put(record, word0);
    put(record + 4, word1);
  }

  std::string loaded(int32_t area) {
    minimap.loadArea(area);
    EXPECT_EQ(minimap.currentArea, area);
    return roomModelsText(minimap.models);
  }

  // The models of the first `count` chunks as the builder wrote them, a
  // later chunk replacing an earlier one of its key.
  static std::string expected(const MapBlock& block, size_t count) {
    std::map<uint32_t, RoomModel> models;
    for (size_t i = 0; i < count; ++i) models[block.chunks[i].key] = parseRoomModel(block.chunks[i].chunk);
    return roomModelsText(models);
  }

  Memory memory;
  Iso9660 disc;
  Minimap minimap{disc};
};

}  // namespace

TEST_F(MinimapArea, FindsFileDataAtTheRootWhereXorrisoPutIt) {
  mapArea(3, 1, kBlockASector << 16 | kJunk, lengthUnits(fixtureBlockA()));
  minimap.loadArea(3);
  ASSERT_TRUE(minimap.filedata.has_value());
  const auto reference = xorrisoFiles(fixture("minimap.iso"));
  ASSERT_TRUE(reference.count("/FILEDATA.BIN"));
  EXPECT_EQ(minimap.filedata->lba, reference.at("/FILEDATA.BIN").lba);
  EXPECT_EQ(minimap.filedata->size, reference.at("/FILEDATA.BIN").size);
  EXPECT_EQ(minimap.filedata->size, fixtureFileData().size());
}

TEST_F(MinimapArea, LoadsTheBlockTheTablesName) {
  const MapBlock a = fixtureMapBlockA();
  const MapBlock b = fixtureMapBlockB();
  const uint32_t aUnits = lengthUnits(a.bytes());
  const uint32_t fileData = disc.lookup("FILEDATA.BIN")->lba;
  // The image's last sector, counted from FILEDATA.BIN's first.
  const uint32_t lastSector = uint32_t(disc.imageSize() / 2048) - 1 - fileData;
  struct Case {
    const char* name;
    uint32_t word0, word1;
    std::string models;
  };
  const Case cases[] = {
      {"block A: the later chunk of a key wins", kBlockASector << 16 | kJunk, aUnits, expected(a, 4)},
      {"the low half of word 0 is not used", kBlockASector << 16 | 0xFFFF, aUnits, expected(a, 4)},
      {"a longer length reads more of the file", kBlockASector << 16, aUnits + 1000, expected(a, 4)},
      {"block B keeps the chunks before the one past its end", kBlockBSector << 16,
       lengthUnits(b.bytes()), expected(b, 2)},
      {"length 0", kBlockASector << 16, 0, ""},
      {"32 MiB and 8 bytes", kBlockASector << 16, 0x400001, ""},
      // 8 x word 1 in 32 bits would be block A's length.
      {"a length that wraps in 32 bits", kBlockASector << 16, 0x20000000 + aUnits, ""},
      {"a length of 0xFFFFFFF0 units", kBlockASector << 16, 0xFFFFFFF0, ""},
      {"a sector past the image's end", 0xFFFF0000, aUnits, ""},
      {"two sectors from the image's last", lastSector << 16, 4096 / 8, ""},
      {"4,097 chunks", kBlockCSector << 16, 8, ""},
  };
  ASSERT_NE(expected(a, 4), "");
  ASSERT_NE(expected(b, 2), "");
  for (const Case& c : cases) {
    mapArea(7, 2, c.word0, c.word1);
    EXPECT_EQ(loaded(7), c.models) << c.name;
  }
  // The last sector alone reads.
  mapArea(7, 2, lastSector << 16, 2048 / 8);
  minimap.loadArea(7);
  EXPECT_EQ(minimap.models.size(), 0u);  // the padding of the image holds no chunks
}

TEST_F(MinimapArea, TheFirstKeyOfBlockAHoldsTheLaterChunk) {
  // Checked without the parser's help: the later chunk has one part, id 4.
  mapArea(2, 5, kBlockASector << 16, lengthUnits(fixtureBlockA()));
  minimap.loadArea(2);
  ASSERT_EQ(minimap.models.size(), 3u);
  ASSERT_EQ(minimap.models.at(0x00010001).parts.size(), 1u);
  EXPECT_EQ(minimap.models.at(0x00010001).parts[0].id, 4u);
  EXPECT_EQ(minimap.models.at(0x00010003).parts.size(), 3u);
  EXPECT_EQ(minimap.models.at(0x00010003).parents, (std::vector<int16_t>{-1, 0, 1}));
}

TEST_F(MinimapArea, AnAreaWithoutABlockLeavesTheCacheEmpty) {
  mapArea(2, 5, kBlockASector << 16, lengthUnits(fixtureBlockA()));
  const std::string models = loaded(2);
  ASSERT_NE(models, "");
  // Area 9's index is 0: a new area empties the cache.
  EXPECT_EQ(loaded(9), "");
  EXPECT_EQ(loaded(2), models);
}

TEST_F(MinimapArea, UnreadableTablesReadZero) {
  const uint32_t aUnits = lengthUnits(fixtureBlockA());
  mapArea(2, 5, kBlockASector << 16, aUnits);
  // A record in the register window reads as words of 0: length 0.
  put(kBlockRecords + 4 * 5, 0x10003000);
  EXPECT_EQ(loaded(2), "");
  // An area whose table entry lies past RAM, in the register window.
  const int32_t farArea = int32_t((0x10000000u - kAreaIndices) / 4);
  EXPECT_EQ(loaded(farArea), "");
  // No memory at all.
  put(kBlockRecords + 4 * 5, kRecords + 8 * 5);
  EXPECT_NE(loaded(2), "");
  minimap.memory = nullptr;
  EXPECT_EQ(loaded(2), "");
}

TEST_F(MinimapArea, FileDataIsLookedUpAgainUntilFound) {
  // The demo disc has a FILEDATA.BIN only in /DATA, not at the root.
  std::string error;
  ASSERT_TRUE(disc.open(fixture("demo.iso"), error)) << error;
  mapArea(2, 5, kBlockASector << 16, lengthUnits(fixtureBlockA()));
  EXPECT_EQ(loaded(2), "");
  EXPECT_FALSE(minimap.filedata.has_value());
  ASSERT_TRUE(disc.open(fixture("minimap.iso"), error)) << error;
  EXPECT_NE(loaded(2), "");
  EXPECT_TRUE(minimap.filedata.has_value());
}
