// Room models from chunks written out byte by byte: the VIF walk, the strip,
// the placement matrix, the item list and the parent array.
#include "extras/room_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_bytes.h"

using testing_support::hexAt;

namespace {

// A chunk with the identity matrix at 0x50 and one item at 0x90 of part id 7,
// whose VIF stream (at +192, 0x150) is `stream`; the item ends with it.
std::vector<uint8_t> itemChunk(const std::string& stream, const std::string& matrix =
                                                              "0000803f 00000000 00000000 00000000"
                                                              "00000000 0000803f 00000000 00000000"
                                                              "00000000 00000000 0000803f 00000000"
                                                              "00000000 00000000 00000000 0000803f") {
  const size_t streamBytes = testing_support::hexBytes(stream).size();
  const uint32_t itemLength = uint32_t(0xC0 + streamBytes);
  char length[16];
  std::snprintf(length, sizeof length, "%02x%02x0000", itemLength & 0xFF, itemLength >> 8);
  return hexAt(0x90 + itemLength, {{0x08, "50000000"},
                                   {0x20, "01000000 90000000"},
                                   {0x50, matrix},
                                   {0x90, length},
                                   {0xD3, "07"},
                                   {0x150, stream}});
}

// Four points, x from the first integer, y from the third (identity matrix):
// p0 (1, 0), p1 (0, 2), p2 (3, 3), p3 (4, 0).
const std::string kFourPoints =
    "04 00 04 68"
    "10000000 00000000 00000000"
    "00000000 00000000 20000000"
    "30000000 00000000 30000000"
    "40000000 00000000 00000000";
const RoomModelPart::Point kPoints[] = {{1, 0}, {0, 2}, {3, 3}, {4, 0}};

// The triangles as numbers of kPoints.
std::vector<int> pointNumbers(const RoomModel& model) {
  std::vector<int> numbers;
  if (model.parts.size() != 1) return {-1};
  for (const RoomModelPart::Point& p : model.parts[0].triangles) {
    int number = -1;
    for (int i = 0; i < 4; ++i)
      if (p.x == kPoints[i].x && p.y == kPoints[i].y) number = i;
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace

TEST(RoomModel, StripIndicesMakeTriangles) {
  struct Case {
    const char* name;
    std::string indices;  // one V4-16 UNPACK at address 4, whole vectors
    std::vector<int> triangles;
  };
  const Case cases[] = {
      {"three vertices", "04 00 01 6d  0400 0800 0c00 0000", {0, 1, 2}},
      {"bit 15 closes no triangle", "04 00 02 6d  0400 0800 0c80 1000  0000 0000 0000 0000", {1, 2, 3}},
      {"a vertex number past the points keeps the held ones",
       "04 00 02 6d  0400 0800 1400 fc7f  0c00 0000 0000 0000", {0, 1, 2}},
      {"bits 2-14 clear keep the held ones", "04 00 02 6d  0400 0300 0800 0080  0300 0c00 0000 0000", {0, 1, 2}},
      {"a repeated vertex makes no triangle", "04 00 01 6d  0400 0800 0800 0c00", {}},
      {"a strip of four", "04 00 01 6d  0400 0800 0c00 1000", {0, 1, 2, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const RoomModel model = parseRoomModel(itemChunk(kFourPoints + c.indices));
    EXPECT_EQ(pointNumbers(model), c.triangles) << c.name;
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_EQ(model.parts[0].id, 7u);
  }
}

TEST(RoomModel, PointsEqualByValueMakeNoTriangle) {
  // p1 and p2 lie at the same place, given twice.
  const std::string points =
      "03 00 03 68"
      "10000000 00000000 00000000"
      "00000000 00000000 20000000"
      "00000000 00000000 20000000";
  const RoomModel model = parseRoomModel(itemChunk(points + "04 00 01 6d  0400 0800 0c00 0000"));
  ASSERT_EQ(model.parts.size(), 1u);
  EXPECT_TRUE(model.parts[0].triangles.empty());
}

TEST(RoomModel, OnlyTheFirstV3UnpackWithVerticesGivesThePoints) {
  // num 0 (no data), then five vertices of which the first four are used,
  // then three more that must be ignored.
  const std::string stream =
      "00 00 00 68"
      "05 00 05 68"
      "10000000 00000000 00000000"
      "00000000 00000000 20000000"
      "30000000 00000000 30000000"
      "40000000 00000000 00000000"
      "50000000 00000000 50000000"
      "00 00 03 68"
      "40000000 00000000 00000000"
      "30000000 00000000 30000000"
      "00000000 00000000 20000000"
      "04 00 02 6d  0400 0800 0c00 1000  1400 0000 0000 0000";
  const RoomModel model = parseRoomModel(itemChunk(stream));
  EXPECT_EQ(pointNumbers(model), (std::vector<int>{0, 1, 2, 1, 2, 3, 2, 3, -1}));
  ASSERT_EQ(model.parts[0].triangles.size(), 9u);
  EXPECT_EQ(model.parts[0].triangles[8].x, 5.0f);  // the fifth vertex of the second UNPACK
}

TEST(RoomModel, IndexListsBelowAddressFourAreIgnoredAndOthersJoined) {
  const std::string stream = kFourPoints +
                             "03 00 01 6d  1000 0c00 0800 0400"  // address 3: not indices
                             "04 00 01 6d  0400 0800 0000 0000"  // joined with
                             "00 02 01 6d  0c00 0000 0000 0000";  // address 0x200
  EXPECT_EQ(pointNumbers(parseRoomModel(itemChunk(stream))), (std::vector<int>{0, 1, 2}));
}

TEST(RoomModel, CommandBytesStepOverTheirData) {
  // After each command comes a word that would read as an index UNPACK
  // (V4-16, one vector at address 4) if the walk stepped wrongly, then the
  // points and indices of one triangle.
  const std::string trap = "04 00 01 6d";
  struct Case {
    const char* command;
    int dataWords;
  };
  const Case cases[] = {
      {"00 00 00 20", 1},  // STMASK: 8 bytes
      {"00 00 00 30", 4},  // STROW: 20 bytes
      {"00 00 00 31", 4},  // STCOL: 20 bytes
      {"00 00 00 05", 0},  // STMOD: 4 bytes
      {"00 00 00 4a", 0},  // MPG: below 0x60, 4 bytes
      {"00 00 01 7f", 1},  // 0x7F is an UNPACK (V4-5): one vector of 16 bits, one word
      {"00 00 02 60", 2},  // V1-32, two elements
      {"00 00 00 6c", 0},  // V4-32 with num 0: no data
      {"00 00 03 f2", 1},  // top byte 0xF2, bit 31 set: still an UNPACK (V1-8, three bytes in one word)
  };
  for (const Case& c : cases) {
    std::string stream = c.command;
    for (int i = 0; i < c.dataWords; ++i) stream += trap;
    stream += kFourPoints + "04 00 01 6d  0400 0800 0c00 0000";
    EXPECT_EQ(pointNumbers(parseRoomModel(itemChunk(stream))), (std::vector<int>{0, 1, 2})) << c.command;
  }
}

TEST(RoomModel, UnpackDataCountsOnlyInsideTheItem) {
  // The item ends two indices into its V4-16 data; the chunk's bytes go on
  // with the two that would make triangles (0, 1, 2) and (1, 2, 3).
  std::vector<uint8_t> chunk = itemChunk(kFourPoints + "04 00 01 6d  0400 0800");
  const std::vector<uint8_t> rest = testing_support::hexBytes("0c00 1000");
  chunk.insert(chunk.end(), rest.begin(), rest.end());
  EXPECT_EQ(pointNumbers(parseRoomModel(chunk)), std::vector<int>{});
}

TEST(RoomModel, VerticesGoThroughColumnsZeroAndTwoOfTheMatrix) {
  // Rows: (2, 1000, -3, 9), (0.5, 1000, 0.25, 9), (-1, 1000, 4, 9), (10, 1000, -7, 1);
  // column 1 and column 3 must not count.
  const std::string matrix =
      "00000040 00007a44 000040c0 00001041"
      "0000003f 00007a44 0000803e 00001041"
      "000080bf 00007a44 00008040 00001041"
      "00002041 00007a44 0000e0c0 0000803f";
  // (-32, 48, 80) / 16 = (-2, 3, 5); (8, -8, -4) / 16 = (0.5, -0.5, -0.25); (0, 0, 0).
  const std::string stream =
      "03 00 03 68"
      "e0ffffff 30000000 50000000"
      "08000000 f8ffffff fcffffff"
      "00000000 00000000 00000000"
      "04 00 01 6d  0400 0800 0c00 0000";
  const RoomModel model = parseRoomModel(itemChunk(stream, matrix));
  ASSERT_EQ(model.parts.size(), 1u);
  const std::vector<RoomModelPart::Point>& t = model.parts[0].triangles;
  ASSERT_EQ(t.size(), 3u);
  // x = 2g + 0.5h - m + 10, y = -3g + 0.25h + 4m - 7.
  EXPECT_EQ(t[0].x, 2.5f);
  EXPECT_EQ(t[0].y, 19.75f);
  EXPECT_EQ(t[1].x, 11.0f);
  EXPECT_EQ(t[1].y, -9.625f);
  EXPECT_EQ(t[2].x, 10.0f);
  EXPECT_EQ(t[2].y, -7.0f);
}

TEST(RoomModel, ItemCountsAndLengths) {
  // Two items of 0xC8 bytes at 0x90 and 0x158, parts 1 and 2, and a parent
  // array of one entry; the item count and the second item's length vary.
  const auto chunk = [](const std::string& count, const std::string& secondLength) {
    return hexAt(0x230, {{0x08, "50000000"},
                         {0x20, count + "90000000"},
                         {0x34, "20020000"},
                         {0x40, "01000000"},
                         {0x90, "c8000000"},
                         {0xD3, "01"},
                         {0x158, secondLength},
                         {0x19B, "02"},
                         {0x220, "24020000 0500"}});
  };
  struct Case {
    const char* name;
    std::string count;
    std::string secondLength;
    std::vector<uint32_t> parts;
    std::vector<int16_t> parents;
  };
  const Case cases[] = {
      {"both items", "02000000", "c8000000", {1, 2}, {5}},
      {"count 1", "01000000", "c8000000", {1}, {5}},
      {"count 0", "00000000", "c8000000", {}, {5}},
      {"a length of 0 ends the items", "02000000", "00000000", {1}, {5}},
      {"a length to the chunk's end", "02000000", "d8000000", {1, 2}, {5}},
      {"a length past the chunk's end", "02000000", "d9000000", {1}, {5}},
      {"a length that would wrap", "02000000", "f0ffffff", {1}, {5}},
      {"count 4,097 gives an empty model", "01100000", "c8000000", {}, {}},
  };
  for (const Case& c : cases) {
    const RoomModel model = parseRoomModel(chunk(c.count, c.secondLength));
    std::vector<uint32_t> ids;
    for (const RoomModelPart& part : model.parts) ids.push_back(part.id);
    EXPECT_EQ(ids, c.parts) << c.name;
    EXPECT_EQ(model.parents, c.parents) << c.name;
  }
}

TEST(RoomModel, FourThousandNinetySixItemsAreRead) {
  // Items of 68 bytes, their part id in their last byte.
  constexpr uint32_t kItems = 4096;
  std::vector<uint8_t> chunk = hexAt(0x40, {{0x20, "00100000 40000000"}});
  for (uint32_t i = 0; i < kItems; ++i) {
    const uint8_t item[68] = {68};
    chunk.insert(chunk.end(), item, item + 68);
    chunk.back() = uint8_t(i);
  }
  const RoomModel model = parseRoomModel(chunk);
  ASSERT_EQ(model.parts.size(), kItems);
  for (uint32_t i = 0; i < kItems; ++i) ASSERT_EQ(model.parts[i].id, i & 0xFF);
}

TEST(RoomModel, ParentArrays) {
  // The word at 52 names 0x38, which holds the array's offset 0x44; the count at 64.
  struct Case {
    const char* name;
    size_t size;
    std::vector<int16_t> parents;
  };
  const std::vector<uint8_t> full =
      hexAt(0x4E, {{0x34, "38000000 44000000"}, {0x40, "05000000"}, {0x44, "0000 ffff 0100 0300 0200"}});
  const Case cases[] = {
      {"whole", 0x4E, {0, -1, 1, 3, 2}},
      {"the last entry cut: it reads 0", 0x4D, {0, -1, 1, 3, 0}},
      {"entries past the end read 0", 0x48, {0, -1, 0, 0, 0}},
      {"no count below 68 bytes", 0x43, {}},
      {"56 bytes", 56, {}},
      {"under 56 bytes", 55, {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> chunk(full.begin(), full.begin() + c.size);
    EXPECT_EQ(parseRoomModel(chunk).parents, c.parents) << c.name;
  }
  // A holder offset of 0 and a count above 4,096 give none.
  std::vector<uint8_t> noHolder = full;
  noHolder[0x34] = 0;
  EXPECT_TRUE(parseRoomModel(noHolder).parents.empty());
  std::vector<uint8_t> tooMany = full;
  tooMany[0x40] = 0x01;
  tooMany[0x41] = 0x10;
  EXPECT_TRUE(parseRoomModel(tooMany).parents.empty());
  tooMany[0x40] = 0x00;  // exactly 4,096: read, the ones past the end as 0
  EXPECT_EQ(parseRoomModel(tooMany).parents.size(), 4096u);
}
