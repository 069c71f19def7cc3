// The minimap's reads of the game state and its mesh: the room list, the
// entry group, the reveal walks, the colours, paints and hides of doors and
// switches, the placement and the state hash (checked by python3 too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "common/fnv1a.h"
#include "extras/minimap.h"
#include "minimap_fixture.h"
#include "support/process.h"

using namespace testing_support;

namespace {

// Area under which each test's game registers its rooms, and which every lookup, mesh and hash
// below asks about.
constexpr int8_t kArea = 2;
// Model key that the building and hashing rooms point at; rooms with any other key have no model
// in the cache.
constexpr uint32_t kKey = 0x11;
// Colour words the building cases expect on each drawn triangle's first vertex, compared whole.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kGrey = 0xFF808080;

// ---- look-ups ----------------------------------------------------------

using Lookups = MinimapFixture;

// Area 1 is added first so that a lookup ignoring the area number would return the wrong list; of
// the two kArea lists, the one-room list comes first and wins, and its count of 1 is written.
TEST_F(Lookups, FindRoomListTakesTheFirstMatchingEntry) {
  game.addArea(1, {MapRoom{}});
  const uint32_t first = game.addArea(kArea, {MapRoom{}});
  game.addArea(kArea, {MapRoom{}, MapRoom{}, MapRoom{}});
  int32_t count = 77;
  EXPECT_EQ(minimap.findRoomList(kArea, count), first);
  EXPECT_EQ(count, 1);
  count = 77;
  EXPECT_EQ(minimap.findRoomList(5, count), 0u);
  EXPECT_EQ(count, 77) << "an absent area leaves the count";
  // With a zero here the lookup finds no directory, so it returns 0 and leaves the count at 77
  // again.
  game.put<uint32_t>(0x9527B8, 0);
  EXPECT_EQ(minimap.findRoomList(kArea, count), 0u) << "no directory";
  EXPECT_EQ(count, 77);
}

TEST_F(Lookups, EntryGroupIsTheMatchingDoorsElseTheAreaDefault) {
  // `other` is listed first and also has a door to area 4, room 5, with group 8, so a match taken
  // from the wrong room would give 8 rather than 6 or the default 9.
  MapRoom other{.number = 3, .doors = {{.linkRoom = 5, .linkArea = 4, .group = 8}}};
  MapRoom room{.number = 1, .doors = {{.linkRoom = 6, .linkArea = 4, .group = 7}, {.linkRoom = 5, .linkArea = 4, .group = 6}}};
  MapRoom bare{.number = 2};
  const uint32_t list = game.addArea(kArea, {other, room, bare});
  game.setDefaultGroup(kArea, 9);
  struct Case {
    const char* name;
    int16_t linkArea, linkRoom;
    int32_t room, count;
    int32_t group;
  } cases[] = {
      {"the room's door that leads where the player came from", 4, 5, 1, 3, 6},
      {"its first door", 4, 6, 1, 3, 7},
      {"no door matches", 4, 9, 1, 3, 9},
      {"another room's door does not count", 4, 5, 2, 3, 9},
      {"a count of 0", 4, 5, 1, 0, 9},
      {"a negative count", 4, 5, 1, -1, 9},
  };
  // Only the entry link changes between cases; the room list and the default group 9 stay put.
  for (const Case& c : cases) {
    game.setEntryLink(c.linkArea, c.linkRoom);
    // For example, a link of area 4 and room 5 asked of room 1 matches `room`'s second door and
    // gives 6; asked of room 2 (`bare`, no doors) it falls back to 9.
    EXPECT_EQ(minimap.entryGroup(kArea, c.room, list, c.count), c.group) << c.name;
  }
}

// The tables each case starts from reveal area 2: its key 41 lies first in range 1 (30 to 50, kind
// 3), and kind 3's pair walk reaches key 41 with value 7 as its third pair, after 12 and -41.
TEST_F(Lookups, AreaRevealedWalksTheRangesAndPairs) {
  struct Case {
    const char* name;
    std::function<void(MinimapGame&)> set;
    bool revealed;
  } cases[] = {
      {"a pair of the key with a value", [](MinimapGame&) {}, true},
      {"key 0", [](MinimapGame& g) { g.setRevealKey(kArea, 0); }, false},
      {"the global value 2", [](MinimapGame& g) { g.setRevealKey(kArea, 40), g.setRevealAll(true); }, true},
      {"kind 0", [](MinimapGame& g) { g.setRange(1, 0, 30, 50, 4); }, false},
      {"kind 9", [](MinimapGame& g) { g.setRange(1, 9, 30, 50, 4); }, false},
      {"kind 11", [](MinimapGame& g) { g.setRange(1, 11, 30, 50, 4); }, false},
      {"no range holds the key", [](MinimapGame& g) { g.setRevealKey(kArea, 50); }, false},
      {"a pair key of 0 ends the walk", [](MinimapGame& g) { g.setPair(3, 1, 0, 1); }, false},
      {"a value of 0", [](MinimapGame& g) { g.setPair(3, 2, 41, 0); }, false},
      {"the count stops before the pair", [](MinimapGame& g) { g.setRange(3, 1, 0, 0, 2); }, false},
  };
  // Each case builds a fresh game over the same memory and rewrites all the tables, so a change
  // made by one case does not reach the next.
  for (const Case& c : cases) {
    MinimapGame g(*memory);
    g.setRevealKey(kArea, 41);
    g.setRevealAll(false);
    g.setRange(0, 1, 0, 30, 0);
    g.setRange(1, 3, 30, 50, 4);  // the first range holding 41
    g.setRange(2, 5, 40, 45, 4);
    // This count of 3 lets the walk reach the third pair; the last case lowers it to 2 so the walk
    // stops after -41, which does not match 41 despite its magnitude.
    g.setRange(3, 1, 0, 0, 3);    // kind 3's pair count
    g.setPair(3, 0, 12, 1);
    g.setPair(3, 1, -41, 1);
    g.setPair(3, 2, 41, 7);
    c.set(g);
    EXPECT_EQ(minimap.areaRevealed(kArea), c.revealed) << c.name;
  }
}

// The door leads to area 3, room 7; the pairs are (area, room), so (7, 3) does not match while (3,
// 7) does.
TEST_F(Lookups, DoorRevealedByTheRoomsLinkPairs) {
  MapRoom room{.number = 4, .doors = {{.linkRoom = 7, .linkArea = 3}}};
  const uint32_t list = game.addArea(kArea, {room});
  const uint32_t door = game.doorAddress(list, 0, 0);
  struct Case {
    const char* name;
    std::vector<std::pair<int16_t, int16_t>> pairs;
    int32_t count;
    bool areaRevealed;
    bool revealed;
  } cases[] = {
      {"a count of -1 reveals every door", {}, -1, true, true},
      {"a count of 0 none", {{3, 7}}, 0, true, false},
      {"a pair of the door's link", {{3, 6}, {7, 3}, {3, 7}}, 3, true, true},
      {"no pair of it", {{3, 6}, {7, 3}}, 2, true, false},
      {"the count ends the pairs", {{3, 6}, {3, 7}}, 1, true, false},
      {"the area not revealed", {}, -1, false, false},
  };
  // The same door is asked each time; only room 4's link pairs and their count change.
  for (const Case& c : cases) {
    game.setRoomLinks(kArea, 4, c.pairs, c.count);
    EXPECT_EQ(minimap.doorRevealed(door, kArea, 4, c.areaRevealed), c.revealed) << c.name;
  }
  // With the area's link entry zeroed there is nothing to walk, so even a revealed area leaves the
  // door unrevealed.
  game.put<uint32_t>(0x9526A0 + 4 * kArea, 0);
  EXPECT_FALSE(minimap.doorRevealed(door, kArea, 4, true)) << "no link entries for the area";
}

// ---- building ----------------------------------------------------------

// A room of eight parts: part 1 is a child of part 3 listed before it, part
// 4 one listed after it; part 9 is beyond the parent count.
struct BuildCase {
  // Name printed for the case and used as the trace label.
  const char* name;
  MapRoom room;
  // Optional change to the default game state, run after the defaults are set; null means none.
  std::function<void(MinimapGame&)> set;
  // Part id to the colour of its drawn triangle; parts not listed must not be drawn at all.
  std::map<int, uint32_t> drawn;

  // Lets gtest print the case name for a failing parameter instead of the struct's bytes.
  friend void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }
};

// Flag 100 is set in every building case unless the case clears it.
MapDoor flagged(MapDoor d) {
  d.flagNumber = 100;
  return d;
}
// Flag 101 is clear by default, while the room's link pairs hold (6, 6), so such a door counts as
// revealed but not flagged.
MapDoor revealed(MapDoor d) {
  d.flagNumber = 101;  // unflagged; the room's pairs reveal it
  d.linkArea = 6;
  d.linkRoom = 6;
  return d;
}

// Parameterised over kBuildCases, each run building one room's mesh.
class Building : public MinimapFixture, public ::testing::WithParamInterface<BuildCase> {};

// Every case draws the same one room; only its doors, switches, kind and the case's changes to the
// game state differ.
TEST_P(Building, PaintsAndHidesAsTheDoorsAndSwitchesSay) {
  const BuildCase& c = GetParam();
  SCOPED_TRACE(c.name);
  MapRoom room = c.room;
  room.modelKey = kKey;
  room.number = 1;
  room.flagNumber = 200;
  // Parts 1 and 4 have parent 3; part 9 has a triangle but lies past the eight parents.
  minimap.models[kKey] = partsModel({-1, 3, -1, -1, 3, -1, -1, -1}, {0, 1, 2, 3, 4, 5, 6, 7, 9});
  const uint32_t list = game.addArea(kArea, {room});
  // Rotation 0 with no offsets and a room at grid (0, 0) keeps the plain placement, which
  // drawnParts needs to read part ids back from x.
  game.setRotation(0, 0, 0, 0);
  game.setDoorFlag(100, true);
  game.setDoorFlag(101, false);
  game.setRoomLinks(kArea, 1, {{6, 6}}, 1);
  game.setRoomFlag(200, true);
  game.setGlobalSwitch(true);
  if (c.set) c.set(game);
  std::vector<MinimapVertex> mesh;
  // Entry group 5 and area revealed; the group cases give their doors group 5 or 4 against this.
  minimap.buildMesh(kArea, 5, list, 1, true, mesh);
  EXPECT_EQ(drawnParts(mesh), c.drawn);
}

// Worked case: "a hide is never undone" paints part 0 blue and mark 2 white, then the revealed
// door hides its mark 2, and the third door's paint of part 2 does not bring it back, leaving only
// part 0.
const BuildCase kBuildCases[] = {
    {"kind 1168 is red", {.doors = {flagged({.roomPart = 0})}, .kind = 1168}, nullptr, {{0, kRed}}},
    {"kind 1169 is green", {.doors = {flagged({.roomPart = 0})}, .kind = 1169}, nullptr, {{0, kGreen}}},
    {"another kind is blue", {.doors = {flagged({.roomPart = 0})}, .kind = 1170}, nullptr, {{0, kBlue}}},
    {"an unreadable kind is blue",
     {.doors = {flagged({.roomPart = 0})}, .kind = 1168},
     [](MinimapGame& g) { g.put<uint32_t>(0x94470C, 0); },
     {{0, kBlue}}},
    {"doors neither flagged nor revealed draw nothing",
     {.doors = {{.flagNumber = 101, .roomPart = 0, .sidePart1 = 2}, {.flagNumber = 101, .roomPart = 3}}},
     nullptr,
     {}},
    {"a flagged door: the room colour, the sides and the mark white",
     {.doors = {flagged({.roomPart = 0, .sidePart1 = 2, .markPart = 5, .sidePart2 = 6})}},
     nullptr,
     {{0, kBlue}, {2, kWhite}, {5, kWhite}, {6, kWhite}}},
    {"a revealed door: its parts grey, the mark hidden",
     {.doors = {revealed({.roomPart = 0, .sidePart1 = 2, .markPart = 5, .sidePart2 = 6})}},
     [](MinimapGame& g) { g.setDoorFlag(100, false); },
     {{0, kGrey}, {2, kGrey}, {6, kGrey}}},
    {"flagged and revealed: the mark painted white, then hidden",
     {.doors = {revealed({.roomPart = 0, .markPart = 5})}},
     [](MinimapGame& g) { g.setDoorFlag(101, true); },
     {{0, kBlue}}},
    {"a child after its parent is painted, one before it is not",
     {.doors = {flagged({.roomPart = 3})}},
     nullptr,
     {{3, kBlue}, {4, kBlue}}},
    {"the later door wins", {.doors = {flagged({.roomPart = 0}), flagged({.sidePart1 = 0})}}, nullptr, {{0, kWhite}}},
    {"the later door wins, the other way round",
     {.doors = {flagged({.sidePart1 = 0}), flagged({.roomPart = 0})}},
     nullptr,
     {{0, kBlue}}},
    {"a switch of value 0 with its room flag set hides",
     {.doors = {flagged({.roomPart = 0, .sidePart1 = 2})}, .switches = {{.part = 0, .source = 1, .value = 0}}},
     nullptr,
     {{2, kWhite}}},
    {"a switch of value 1 with its room flag set keeps",
     {.doors = {flagged({.roomPart = 0})}, .switches = {{.part = 0, .source = 1, .value = 1}}},
     nullptr,
     {{0, kBlue}}},
    {"a switch of value 1 with its room flag clear hides",
     {.doors = {flagged({.roomPart = 0})}, .switches = {{.part = 0, .source = 1, .value = 1}}},
     [](MinimapGame& g) { g.setRoomFlag(200, false); },
     {}},
    {"a switch of value 2 never hides",
     {.doors = {flagged({.roomPart = 0})}, .switches = {{.part = 0, .source = 1, .value = 2}, {.part = 0, .value = 2}}},
     [](MinimapGame& g) { g.setRoomFlag(200, false), g.setGlobalSwitch(false); },
     {{0, kBlue}}},
    {"a switch that is not enabled is ignored",
     {.doors = {flagged({.roomPart = 0})}, .switches = {{.enable = 1, .part = 0, .source = 1, .value = 0}}},
     nullptr,
     {{0, kBlue}}},
    {"a switch on the global bit, with its parts' children",
     {.doors = {flagged({.roomPart = 3, .sidePart1 = 0})}, .switches = {{.part = 3, .source = 2, .value = 0}}},
     nullptr,
     {{0, kWhite}}},
    {"a hide is never undone",
     {.doors = {flagged({.roomPart = 0, .markPart = 2}), revealed({.markPart = 2}), flagged({.roomPart = 2})}},
     nullptr,
     {{0, kBlue}}},
    {"the group part stays for a flagged door of the entry group",
     {.doors = {flagged({.group = 5, .groupPart = 0, .roomPart = 0})}},
     nullptr,
     {{0, kBlue}}},
    {"the group part is hidden for another group",
     {.doors = {flagged({.group = 4, .groupPart = 0, .roomPart = 0})}},
     nullptr,
     {}},
    {"the group part is hidden for a door neither flagged nor revealed",
     {.doors = {flagged({.roomPart = 0}), {.flagNumber = 101, .group = 5, .groupPart = 0}}},
     nullptr,
     {}},
    {"a part id at or above the parent count is never drawn",
     {.doors = {flagged({.roomPart = 9, .sidePart1 = 8, .sidePart2 = -3})}},
     nullptr,
     {}},
};

// Each case name is reported through PrintTo.
INSTANTIATE_TEST_SUITE_P(Table, Building, ::testing::ValuesIn(kBuildCases));

// The first room's key 0x99 has no model and adds nothing; each `with` room adds one triangle, so
// six vertices, and the first is red from kind 1168 of the second room in the list.
TEST_F(MinimapFixture, RoomsWithoutAModelDrawNothingAndTheOthersFollowInOrder) {
  minimap.models[kKey] = partsModel({-1}, {0});
  MapRoom without{.number = 1, .modelKey = 0x99, .doors = {flagged({.roomPart = 0})}};
  MapRoom with{.gridX = 1, .number = 2, .modelKey = kKey, .doors = {flagged({.roomPart = 0})}, .kind = 1168};
  game.setDoorFlag(100, true);
  const uint32_t list = game.addArea(kArea, {without, with, with});
  std::vector<MinimapVertex> mesh;
  minimap.buildMesh(kArea, 0, list, 3, false, mesh);
  ASSERT_EQ(mesh.size(), 6u);
  EXPECT_EQ(mesh[0].colour, kRed);
}

// ---- placement ---------------------------------------------------------

TEST_F(MinimapFixture, PlacementAtAngleZeroWithAGridAndOffsets) {
  // Rotation entry 1 at angle 0 with offsets 5 and 7.
  game.setRotation(1, 0, 5, 7);
  const RoomPlacement place = minimap.placement(RoomRecord{.gridX = 2, .gridY = -3, .rotation = 0x8001});
  const MinimapVertex::Point p = place.place(1, 2);
  // X = -(1 + (5 - 2K)), Y = 2 + (-3K + 7) with K = 15.999999.
  EXPECT_FLOAT_EQ(p.x, 25.999998f);
  EXPECT_FLOAT_EQ(p.y, -38.999997f);
  // With the same K, q gives X = -(-4 + (5 - 2K)) = 30.999998 and Y = 0.5 + (-3K + 7) =
  // -40.499997.
  const MinimapVertex::Point q = place.place(-4, 0.5f);
  EXPECT_FLOAT_EQ(q.x, 30.999998f);
  EXPECT_FLOAT_EQ(q.y, -40.499997f);
}

// At a quarter turn, (1, 2) lands at (-2, -1): the axes swap and both come out negative.
TEST_F(MinimapFixture, PlacementAtAQuarterTurnSwapsTheAxes) {
  game.setRotation(2, std::numbers::pi_v<float> / 2, 0, 0);
  const RoomPlacement place = minimap.placement(RoomRecord{.rotation = 2});
  const MinimapVertex::Point p = place.place(1, 2);
  EXPECT_NEAR(p.x, -2, 1e-6);
  EXPECT_NEAR(p.y, -1, 1e-6);
}

// ---- the hash ----------------------------------------------------------

class Hashing : public MinimapFixture {
protected:
  // Room a has a model, two door flags and no switches; room b has no model in the cache and one
  // default switch, so its room flag enters the hash.
  void SetUp() override {
    minimap.models[kKey] = partsModel({-1}, {0});
    MapRoom a{.number = 1, .modelKey = kKey, .doors = {{.flagNumber = 10}, {.flagNumber = 11}}, .flagNumber = 20};
    MapRoom b{.number = 2, .modelKey = 0x77, .doors = {{.flagNumber = 12}}, .switches = {{}}, .flagNumber = 21};
    list = game.addArea(kArea, {a, b});
    game.setDoorFlag(11, true);
    game.setRoomFlag(21, true);
  }
  // Entry group -3 and area revealed; two rooms from the list.
  uint64_t hash() { return minimap.stateHash(kArea, -3, list, 2, true); }

  uint32_t list = 0;
};

// Each flip must change the hash and flipping back must restore it, so the hash depends on the
// state alone, not on call history.
TEST_F(Hashing, ChangesWithADoorFlagAndTheGlobalSwitch) {
  const uint64_t start = hash();
  game.setDoorFlag(10, true);
  EXPECT_NE(hash(), start) << "a door flag";
  game.setDoorFlag(10, false);
  EXPECT_EQ(hash(), start);
  game.setGlobalSwitch(true);
  EXPECT_NE(hash(), start) << "the global switch bit";
  game.setGlobalSwitch(false);
  game.setDoorFlag(12, true);
  EXPECT_NE(hash(), start) << "a door of a room without a model still counts";
  game.setDoorFlag(12, false);
  game.setRoomFlag(21, false);
  EXPECT_NE(hash(), start) << "the room flag of a room with switches";
  game.setRoomFlag(21, true);
  EXPECT_EQ(hash(), start);
}

// Runs the reference script with the values as arguments and returns its standard output, expected
// to be one hex line.
std::string pythonHash(const std::vector<int64_t>& values) {
  std::string command = shellQuote(VELMIRE_PYTHON) + " " + shellQuote(std::string(VELMIRE_EXTRAS_REFERENCE_DIR) + "/state_hash.py");
  for (int64_t v : values) command += " " + std::to_string(v);
  const ProgramRun result = runCommand(command);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

// Sixteen zero-padded lowercase hex digits and a newline, the form the script's output is compared
// in.
std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(v));
  return text;
}

// Traced: area 2, group -3, revealed 1, global bit 0; room a's door flags 10 and 11 give 0 and 1;
// room b's door 12 gives 0 and, having a switch, its room flag 21 gives 1.
TEST_F(Hashing, Python3AgreesOverTheValueList) {
  // The area, the group, revealed, the global bit, then per room its door
  // flags and, with switches, its room flag.
  EXPECT_EQ(pythonHash({kArea, -3, 1, 0, 0, 1, 0, 1}), hex(hash()));
  // Turning on the global bit and door flag 12 changes the fourth value and the seventh, the one
  // for room b's door.
  game.setGlobalSwitch(true);
  game.setDoorFlag(12, true);
  EXPECT_EQ(pythonHash({kArea, -3, 1, 1, 0, 1, 1, 1}), hex(hash()));
  // An empty value list hashes to the basis itself, so both sides start from the same constant.
  EXPECT_EQ(pythonHash({}), hex(kFnv1aOffsetBasis)) << "an empty list is the offset basis";
}

}  // namespace
