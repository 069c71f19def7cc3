// The minimap's frame over a fake game, the game's frame count stepped as
// the frame-count hook steps it: when the map shows, how it fades, when the
// mesh is rebuilt, where the player stands and faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "ee/cpu.h"
#include "extras/game_hooks.h"
#include "minimap_fixture.h"

using namespace testing_support;

namespace {

// The fixture's area, its one room's number and the key of that room's model; SetUp links the room
// to the model through kKey and puts the player in this area and room.
constexpr int8_t kArea = 2;
constexpr uint8_t kRoom = 1;
constexpr uint32_t kKey = 0x21;
constexpr float kPi = std::numbers::pi_v<float>;

// ulps between two floats of the same sign.
int32_t ulps(float a, float b) {
  // For floats of one sign the bit patterns, read as integers, follow the values, so their
  // difference counts the representable steps between them.
  return std::abs(std::bit_cast<int32_t>(a) - std::bit_cast<int32_t>(b));
}

// Each test starts from a stable game with the player at world (100, -50), heading 0, in one room
// that uses rotation index 1 (angle 0.5, offsets 30 and -12), and with door flag 7 set so the door
// colours part 0.
class MinimapUpdate : public MinimapFixture {
protected:
  void SetUp() override {
    gameHooks().reset();
    game.setRotation(0, 0, 0, 0);
    game.setRotation(1, 0.5f, 30, -12);
    game.setStable(true);
    game.setPlayer(kArea, kRoom, 100, -50, 0);
    game.setDoorFlag(7, true);
    // The room's one part has a triangle at the player's point of its plane.
    RoomModel model;
    model.parents = {-1};
    // The first vertex is the player's own point of the plane, 0.08 × (100, -50) = (8, -4), so
    // mesh[0] must land on the view's centre.
    model.parts.push_back({0, {{8, -4}, {9, -4}, {8, -3}}});
    minimap.models[kKey] = model;
    minimap.currentArea = kArea;  // the models are the area's: no disc to load them from
    list = game.addArea(kArea, {MapRoom{.gridX = 3, .gridY = -2, .rotation = 1, .number = kRoom, .modelKey = kKey,
                                        .doors = {{.flagNumber = 7, .roomPart = 0}}}});
  }
  // Advancing the frame counter before each update counts it as a new game frame; tests that call
  // update directly model a frame count that stands still.
  void step(bool enabled = true) {
    ++gameHooks().gameFrameCounter;
    minimap.update(cpu, enabled);
  }
  // Steps until the map first shows (the 24th stable update).
  void showMap() {
    for (int i = 0; i < 24; ++i) step();
  }
  // Copied under the mutex because the presenter reads published from its own thread.
  MinimapView published() {
    const std::lock_guard lock(minimap.mutex);
    return minimap.published;
  }

  Cpu cpu{*memory};
  uint32_t list = 0;
};

TEST_F(MinimapUpdate, ShowsOnThe24thStableUpdateAndFadesInByATwelfth) {
  for (int i = 1; i < 24; ++i) {
    step();
    EXPECT_EQ(published().visible, 0) << "update " << i;
  }
  // Each stable update adds 1/12 in float, so rounding builds up to 0.99999988 on the twelfth; the
  // thirteenth reaches 1.0 and it stays there.
  const float alphas[] = {0.083333336f, 0.16666667f, 0.25f,        0.33333334f, 0.41666669f, 0.5f,      0.58333331f,
                          0.66666663f,  0.74999994f, 0.83333325f, 0.91666657f, 0.99999988f, 1.0f, 1.0f};
  for (float alpha : alphas) {
    step();
    EXPECT_EQ(published().visible, 1);
    EXPECT_EQ(published().alpha, alpha);
  }
}

TEST_F(MinimapUpdate, OneUnstableUpdateFadesOutFromTheAlphaReached) {
  showMap();
  for (int i = 0; i < 4; ++i) step();
  // showMap gives 1/12; four more steps give 5/12. One unstable update takes 1/6 (5/12 - 2/12 =
  // 0.25), and the next stable one adds 1/12 again.
  EXPECT_EQ(published().alpha, 0.41666669f);
  game.setStable(false);
  step();
  EXPECT_EQ(published().alpha, 0.25f);
  EXPECT_EQ(published().visible, 1) << "still fading out";
  game.setStable(true);
  step();
  EXPECT_EQ(published().alpha, 0.33333334f) << "one stable update brings it back while it shows";
}

TEST_F(MinimapUpdate, FadeOutTakesSixUpdates) {
  showMap();
  // Twelve steps after the first visible one bring alpha to 1.0, the thirteenth value of the
  // fade-in.
  for (int i = 0; i < 12; ++i) step();
  ASSERT_EQ(published().alpha, 1.0f);
  game.setStable(false);
  // Fading out by 1/6 per update from 1.0 stays above zero for five updates and reaches 0 on the
  // sixth.
  for (int i = 1; i <= 5; ++i) {
    step();
    EXPECT_EQ(published().visible, 1) << i;
    EXPECT_GT(published().alpha, 0.0f) << i;
  }
  step();
  EXPECT_EQ(published().visible, 0);
  EXPECT_EQ(published().alpha, 0.0f);
}

TEST_F(MinimapUpdate, TheSettingOffHidesInTheSameUpdate) {
  showMap();
  for (int i = 0; i < 12; ++i) step();
  step(false);
  EXPECT_EQ(published().visible, 0);
  EXPECT_EQ(published().alpha, 0.0f);
  step(true);
  EXPECT_EQ(published().alpha, 0.083333336f) << "the game stayed stable: it fades in again at once";
}

TEST_F(MinimapUpdate, AFrameCountStillForThreeUpdatesHides) {
  showMap();
  for (int i = 0; i < 12; ++i) step();
  // Updates without a counted frame: two are still treated as stable, and the third takes the hide
  // path.
  minimap.update(cpu, true);
  minimap.update(cpu, true);
  EXPECT_EQ(published().alpha, 1.0f) << "two still updates are stable";
  minimap.update(cpu, true);
  EXPECT_LT(published().alpha, 1.0f) << "the third takes the hide path";
}

TEST_F(MinimapUpdate, NothingShowsBeforeTheGameCountsAFrame) {
  // Without any counted frame, every update is a still one, so stalledFrames keeps climbing and
  // the map never shows.
  for (int i = 0; i < 40; ++i) minimap.update(cpu, true);
  EXPECT_EQ(published().visible, 0);
  EXPECT_EQ(minimap.stalledFrames, 1040);
}

// Each counter saturates at INT32_MAX rather than wrapping, a stalled update also resets
// stableFrames, and the next counted frame resets stalledFrames to 0.
TEST_F(MinimapUpdate, TheCountersStopAtTheLargestInt32) {
  game.put<uint32_t>(0xBA0968, 0);
  minimap.stalledFrames = std::numeric_limits<int32_t>::max();
  minimap.flagClearFrames = std::numeric_limits<int32_t>::max();
  minimap.stableFrames = std::numeric_limits<int32_t>::max();
  minimap.update(cpu, true);
  EXPECT_EQ(minimap.stalledFrames, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(minimap.flagClearFrames, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(minimap.stableFrames, 0) << "stalled: not stable";
  step();
  EXPECT_EQ(minimap.stalledFrames, 0);
}

TEST_F(MinimapUpdate, TheCentreAgreesWithTheMeshWithinAnUlp) {
  // The player's point of the room plane is (0.08 x 100, 0.08 x -50) = (8, -4).
  showMap();
  const MinimapView view = published();
  const std::lock_guard lock(minimap.mutex);
  ASSERT_EQ(minimap.mesh.size(), 3u);
  EXPECT_LE(ulps(view.centreX, minimap.mesh[0].at.x), 1) << view.centreX << " " << minimap.mesh[0].at.x;
  EXPECT_LE(ulps(view.centreY, minimap.mesh[0].at.y), 1) << view.centreY << " " << minimap.mesh[0].at.y;
  // By hand: X = -(8c - 4s - 3K + 30), Y = -4c - 8s - 2K - 12 at a = 0.5.
  const double c = std::cos(0.5), s = std::sin(0.5), k = 15.999999;
  EXPECT_NEAR(view.centreX, -(8 * c - 4 * s - 3 * k + 30), 1e-4);
  EXPECT_NEAR(view.centreY, -4 * c - 8 * s - 2 * k - 12, 1e-4);
}

TEST_F(MinimapUpdate, TheHeadingIsMinusSineAndCosineOfHeadingPlusAngle) {
  showMap();
  // At a = h = 0 the facing is (0, 1); at a = h = π/2 it is (-sin π, cos π) = (0, -1).
  for (float a : {0.0f, kPi / 2}) {
    for (float h : {0.0f, kPi / 2}) {
      game.setRotation(1, a, 30, -12);
      game.setPlayer(kArea, kRoom, 100, -50, h);
      step();
      step();
      const MinimapView view = published();
      EXPECT_NEAR(view.facingX, -std::sin(double(h) + a), 1e-6) << a << " " << h;
      EXPECT_NEAR(view.facingY, std::cos(double(h) + a), 1e-6) << a << " " << h;
    }
  }
}

TEST_F(MinimapUpdate, TheLaterRoomOfTheNumberPlacesThePlayer) {
  // Two rooms carry kRoom, and the second sits at gridX 10, so with rotation 0 at the origin the
  // centre X is -(0 - 10K + 0) ≈ 160.
  game.addArea(5, {MapRoom{.number = kRoom, .modelKey = kKey}, MapRoom{.gridX = 10, .number = kRoom},
                   MapRoom{.number = 9, .modelKey = kKey}});
  minimap.currentArea = 5;
  game.setRotation(0, 0, 0, 0);
  game.setPlayer(5, kRoom, 0, 0, 0);
  showMap();
  EXPECT_EQ(published().centreX, -(0.0f - 10 * 15.999999f + 0.0f));
}

TEST_F(MinimapUpdate, NoRoomOfTheNumberOrNoListHides) {
  showMap();
  game.setPlayer(kArea, 9, 0, 0, 0);
  step();
  // After showMap alpha is only 1/12, so a single hide update leaves it below 0.1.
  EXPECT_LT(published().alpha, 0.1f) << "no room 9";
  showMap();
  game.setPlayer(6, kRoom, 0, 0, 0);
  step();
  EXPECT_LT(published().alpha, 0.1f) << "area 6 is not listed";
}

// The first build is version 1; an update whose state did not change keeps it; clearing flag 7
// rebuilds to version 2 with an empty mesh; neither the hide path nor publishView moves the
// published version.
TEST_F(MinimapUpdate, TheVersionRisesByOnePerRebuildAndNeverThroughAViewCopy) {
  showMap();
  EXPECT_EQ(published().meshVersion, 1u);
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(published().meshVersion, 1u) << "the state did not change";
  game.setDoorFlag(7, false);
  step();
  EXPECT_EQ(published().meshVersion, 2u);
  {
    const std::lock_guard lock(minimap.mutex);
    EXPECT_TRUE(minimap.mesh.empty()) << "the door no longer colours its part";
  }
  game.setStable(false);
  for (int i = 0; i < 8; ++i) step();
  EXPECT_EQ(published().meshVersion, 2u) << "the hide path";
  minimap.view.meshVersion = 99;
  minimap.publishView();
  EXPECT_EQ(published().meshVersion, 2u);
}

TEST_F(MinimapUpdate, AnAreaChangeWithAnEqualHashRebuilds) {
  showMap();
  ASSERT_EQ(published().meshVersion, 1u);
  // The player is still in kArea, so the update goes back to that area and rebuilds even though
  // the hash matches.
  minimap.currentArea = 7;  // as if the player came back: the hash stays the same
  step();
  EXPECT_EQ(minimap.currentArea, kArea);
  EXPECT_EQ(published().meshVersion, 2u);
  // Without FILEDATA.BIN the reloaded area has no models: the arrow shows
  // over an empty mesh.
  EXPECT_EQ(published().visible, 1);
  const std::lock_guard lock(minimap.mutex);
  EXPECT_TRUE(minimap.mesh.empty());
  EXPECT_TRUE(minimap.models.empty());
}

// The player moves and turns before the hiding update, yet the published centre, facing and mesh
// keep their shown values.
TEST_F(MinimapUpdate, TheHidePathKeepsTheCentreTheFacingAndTheMesh) {
  game.setPlayer(kArea, kRoom, 100, -50, 1.0f);
  showMap();
  const MinimapView shown = published();
  const std::vector<MinimapVertex> mesh = minimap.mesh;
  game.setPlayer(kArea, kRoom, 900, 900, 2.0f);
  game.setStable(false);
  step();
  const MinimapView hidden = published();
  EXPECT_EQ(hidden.centreX, shown.centreX);
  EXPECT_EQ(hidden.centreY, shown.centreY);
  EXPECT_EQ(hidden.facingX, shown.facingX);
  EXPECT_EQ(hidden.facingY, shown.facingY);
  EXPECT_EQ(minimap.mesh.size(), mesh.size());
}

TEST_F(MinimapUpdate, EachStabilityConditionHides) {
  struct Case {
    const char* name;
    std::function<void(MinimapGame&)> set;
  } cases[] = {
      {"no state object", [](MinimapGame& g) { g.put<uint32_t>(0xB06880, 0); }},
      {"the player's state is not 2", [](MinimapGame& g) { g.setStable(false); }},
      {"bit 0 of the menu byte", [](MinimapGame& g) { g.put<uint8_t>(0xB065C8, 1); }},
      {"bit 1 of the menu byte", [](MinimapGame& g) { g.put<uint8_t>(0xB065C8, 2); }},
      {"bit 15 of the transition word", [](MinimapGame& g) { g.put<uint32_t>(0xAED030, 0x8000); }},
      {"bit 17 of the transition word", [](MinimapGame& g) { g.put<uint32_t>(0xAED030, 0x20000); }},
  };
  for (const Case& c : cases) {
    game.setStable(true);
    showMap();
    const float before = published().alpha;
    c.set(game);
    step();
    // A hide update takes one fade step of 1/6 from the alpha before it, floored at 0.
    EXPECT_EQ(published().alpha, std::max(before - 0.16666667f, 0.0f)) << c.name;
  }
}

TEST_F(MinimapUpdate, TheFrameFlagClearForFourUpdatesHides) {
  showMap();
  game.put<uint32_t>(0xBA0968, 0xFFFFFFFE);
  for (int i = 0; i < 3; ++i) step();
  // showMap gives 1/12, and three more stable updates raise it to 4/12; the fourth clear update
  // takes 1/6 off, leaving 2/12.
  EXPECT_EQ(published().alpha, 0.33333334f) << "three clear updates are stable";
  step();
  EXPECT_EQ(published().alpha, 0.16666667f) << "the fourth is not";
}

}  // namespace
