// The minimap drawn as the presenter draws it, against a second model of the
// fixture area worked out from the rules alone: ImageMagick renders both
// (MVG files, no antialiasing) and `compare` must count 0 differing pixels.
// The area's four rooms use the four rotation indices and non-zero grid
// cells. The files stay in minimap-picture/ of the test's folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "extras/game_hooks.h"
#include "minimap_fixture.h"
#include "support/process.h"

using namespace testing_support;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int8_t kArea = 4;
constexpr int kBox = 512;              // pixels
constexpr float kEdgeUnits = 1300;     // map units from the centre to the box's edge
constexpr float kArrow = 0.07f;        // the arrow's length, a share of the box's half side

struct Rotation {
  float angle, tx, ty;
};
constexpr Rotation kRotations[4] = {{0, 0, 0}, {kPi / 2, 40, -25}, {kPi, -30, 45}, {3 * kPi / 2, 12, 80}};

struct Room {
  int16_t gridX, gridY;
  uint16_t rotation;
  uint32_t kind;
};
constexpr Room kRooms[4] = {{3, 2, 0, 1168}, {30, 10, 1, 1169}, {-25, 20, 2, 7}, {-15, -30, 3, 9}};

// Part p of room r: two triangles in the room's plane, a few hundred map
// units across.
std::vector<RoomModelPart::Point> partTriangles(int r, int p) {
  const float x = float(-300 + 170 * p + 13 * r), y = float(-200 + 90 * p - 17 * r);
  return {{x, y}, {x + 150, y + 20}, {x + 40, y + 130}, {x + 150, y + 20}, {x + 160, y + 140}, {x + 40, y + 130}};
}

// ---- what the presenter draws -------------------------------------------

struct Mvg {
  std::string text = "viewbox 0 0 512 512\nfill black\nrectangle 0,0 512,512\n";
  float centreX = 0, centreY = 0;

  std::string pixel(float x, float y) const {
    const float scale = kBox / 2 / kEdgeUnits;
    char point[64];
    std::snprintf(point, sizeof point, "%.3f,%.3f", kBox / 2 + (x - centreX) * scale, kBox / 2 + (y - centreY) * scale);
    return point;
  }
  void triangle(uint32_t colour, MinimapVertex::Point a, MinimapVertex::Point b, MinimapVertex::Point c) {
    char fill[32];
    std::snprintf(fill, sizeof fill, "fill #%02X%02X%02X\n", colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
    text += fill;
    text += "polygon " + pixel(a.x, a.y) + " " + pixel(b.x, b.y) + " " + pixel(c.x, c.y) + "\n";
  }
  // The arrow at the centre, along the facing, in white.
  void arrow(float facingX, float facingY) {
    const float length = kArrow * kEdgeUnits;
    const MinimapVertex::Point tip{centreX + facingX * length, centreY + facingY * length};
    const MinimapVertex::Point left{centreX - facingX * length / 2 - facingY * length / 2,
                                    centreY - facingY * length / 2 + facingX * length / 2};
    const MinimapVertex::Point right{centreX - facingX * length / 2 + facingY * length / 2,
                                     centreY - facingY * length / 2 - facingX * length / 2};
    triangle(0xFFFFFFFF, tip, left, right);
  }
};

Mvg presented(const MinimapCopy& copy) {
  Mvg mvg;
  mvg.centreX = copy.view.centreX;
  mvg.centreY = copy.view.centreY;
  for (size_t i = 0; i + 2 < copy.mesh.size(); i += 3) {
    mvg.triangle(copy.mesh[i].colour, copy.mesh[i].at, copy.mesh[i + 1].at, copy.mesh[i + 2].at);
  }
  mvg.arrow(copy.view.facingX, copy.view.facingY);
  return mvg;
}

// ---- the second model ---------------------------------------------------

// Room r's part colours, decided by hand from its doors and switches below:
// 0 where the part is not drawn.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kGrey = 0xFF808080;
constexpr uint32_t kHandColours[4][4] = {
    {kRed, kWhite, 0, 0},      // flagged door: room part 0, side 1; part 2 uncoloured
    {kGreen, 0, kWhite, 0},    // flagged door: room part 0, side 2; part 1 hidden by its switch
    {kGrey, kGrey, 0, 0},      // revealed door: parts 0 and 1 grey; mark part 2 hidden
    {kBlue, kBlue, kWhite, 0}  // flagged door: part 0 with its child 1; mark part 2 white
};

MinimapVertex::Point modelPlace(const Room& room, float x, float y) {
  const Rotation& r = kRotations[room.rotation];
  const float c = std::cos(r.angle), s = std::sin(r.angle), k = 15.999999f;
  return {-(x * c + y * s + (r.tx - k * room.gridX)), (y * c - x * s) + (k * room.gridY + r.ty)};
}

Mvg modelPicture(int playerRoom, float worldX, float worldZ, float heading) {
  const Room& room = kRooms[playerRoom];
  const Rotation& r = kRotations[room.rotation];
  const float x = 0.08f * worldX, y = 0.08f * worldZ;
  const float c = std::cos(r.angle), s = std::sin(r.angle), k = 15.999999f;
  Mvg mvg;
  mvg.centreX = -(x * c + y * s - k * room.gridX + r.tx);
  mvg.centreY = y * c - x * s + k * room.gridY + r.ty;
  for (int i = 0; i < 4; ++i) {
    for (int p = 0; p < 4; ++p) {
      if (kHandColours[i][p] == 0) continue;
      const std::vector<RoomModelPart::Point> points = partTriangles(i, p);
      for (size_t t = 0; t < points.size(); t += 3) {
        mvg.triangle(kHandColours[i][p], modelPlace(kRooms[i], points[t].x, points[t].y),
                     modelPlace(kRooms[i], points[t + 1].x, points[t + 1].y),
                     modelPlace(kRooms[i], points[t + 2].x, points[t + 2].y));
      }
    }
  }
  mvg.arrow(-std::sin(heading + r.angle), std::cos(heading + r.angle));
  return mvg;
}

// ---- the test -----------------------------------------------------------

class MinimapPicture : public MinimapFixture, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    gameHooks().reset();
    for (int i = 0; i < 4; ++i) game.setRotation(i, kRotations[i].angle, kRotations[i].tx, kRotations[i].ty);
    std::vector<MapRoom> rooms;
    for (int i = 0; i < 4; ++i) {
      RoomModel model;
      model.parents = {-1, 0, -1, -1};
      for (uint32_t p = 0; p < 4; ++p) model.parts.push_back({p, partTriangles(i, int(p))});
      minimap.models[0x100 + uint32_t(i)] = model;
      rooms.push_back({.gridX = kRooms[i].gridX, .gridY = kRooms[i].gridY, .rotation = kRooms[i].rotation,
                       .number = int8_t(10 + i), .modelKey = 0x100 + uint32_t(i), .kind = kRooms[i].kind,
                       .flagNumber = uint16_t(50 + i)});
    }
    rooms[0].doors = {{.flagNumber = 1, .roomPart = 0, .sidePart1 = 1}};
    rooms[1].doors = {{.flagNumber = 1, .roomPart = 0, .sidePart2 = 2}};
    rooms[1].switches = {{.part = 1, .source = 1, .value = 0}};
    rooms[2].doors = {{.flagNumber = 2, .linkRoom = 3, .linkArea = 3, .roomPart = 0, .sidePart1 = 1, .markPart = 2}};
    rooms[3].doors = {{.flagNumber = 1, .roomPart = 0, .markPart = 2}};
    game.addArea(kArea, rooms);
    game.setDoorFlag(1, true);
    game.setRoomFlag(51, true);
    game.setRevealKey(kArea, 5);
    game.setRevealAll(true);
    game.setRoomLinks(kArea, 12, {{3, 3}}, 1);
    minimap.currentArea = kArea;
    game.setStable(true);
  }
};

void render(const std::filesystem::path& mvg, const std::filesystem::path& png, const std::string& text) {
  std::ofstream(mvg) << text;
  const ProgramRun run = runCommand("convert +antialias mvg:" + shellQuote(mvg.string()) + " " + shellQuote(png.string()));
  EXPECT_EQ(run.exitCode, 0) << mvg;
}

TEST_P(MinimapPicture, ImageMagickFindsNoDifferenceFromTheModel) {
  const int playerRoom = GetParam();
  const float worldX = 700, worldZ = -450, heading = 0.4f + float(playerRoom);
  game.setPlayer(kArea, uint8_t(10 + playerRoom), worldX, worldZ, heading);
  Cpu cpu{*memory};
  for (int i = 0; i < 30; ++i) {
    ++gameHooks().gameFrameCounter;
    minimap.update(cpu, true);
  }
  MinimapCopy copy;
  copy.copyFrom(minimap);
  ASSERT_EQ(copy.view.visible, 1);
  ASSERT_EQ(copy.mesh.size(), 9u * 6) << "nine parts of two triangles";

  const std::filesystem::path dir = std::filesystem::absolute("minimap-picture");
  std::filesystem::create_directories(dir);
  const std::string name = "room" + std::to_string(playerRoom);
  render(dir / (name + "-mesh.mvg"), dir / (name + "-mesh.png"), presented(copy).text);
  render(dir / (name + "-model.mvg"), dir / (name + "-model.png"), modelPicture(playerRoom, worldX, worldZ, heading).text);
  const ProgramRun compare = runCommand("compare -metric AE " + shellQuote((dir / (name + "-mesh.png")).string()) + " " +
                                        shellQuote((dir / (name + "-model.png")).string()) + " null: 2>&1");
  EXPECT_EQ(compare.output, "0") << "see " << dir;
}

INSTANTIATE_TEST_SUITE_P(PlayerRooms, MinimapPicture, ::testing::Values(0, 1, 2, 3));

}  // namespace
