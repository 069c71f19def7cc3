// The minimap's per-frame cost over an area of 40 rooms with 6 doors and 2
// switches each, 20 parts of 50 triangles per room model:
// - Minimap::update with the map shown and the game state unchanged (only
//   the state hash), against the frame budget of 16.7 ms;
// - Minimap::buildMesh of the area, against a loop timed beside it that only
//   places every point of the same models into a MinimapVertex vector; and
//   the build as a share of the frame budget.
// Variants take turns in each round; the best of each counts.
// Run a release build: build/release/bench/bench_minimap [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "best_time.h"
#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "extras/minimap.h"
#include "support/minimap_game.h"

namespace {

constexpr int kDefaultRounds = 30;
constexpr double kFrameBudget = 1.0 / 60;  // seconds
constexpr double kAllowedUpdateShare = 0.0003;
constexpr double kAllowedBuildRatio = 1.3;
constexpr int kUpdatesPerRound = 1000;
constexpr int8_t kArea = 6;
constexpr int kRooms = 40;
constexpr int kDoors = 6;
constexpr int kSwitches = 2;
constexpr int kParts = 20;
constexpr int kTriangles = 50;

RoomModel benchModel(int room) {
  RoomModel model;
  for (int p = 0; p < kParts; ++p) {
    model.parents.push_back(int16_t(p % 4 == 3 ? p - 1 : -1));
    RoomModelPart part{u32(p), {}};
    for (int t = 0; t < 3 * kTriangles; ++t) {
      part.triangles.push_back({float(room * 7 + p * 3 + t), float(t % 11 - p)});
    }
    model.parts.push_back(std::move(part));
  }
  return model;
}

// Every flagged door colours three parts; the switches hide none.
std::vector<testing_support::MapRoom> benchRooms() {
  std::vector<testing_support::MapRoom> rooms;
  for (int r = 0; r < kRooms; ++r) {
    testing_support::MapRoom room{.gridX = int16_t(r % 7), .gridY = int16_t(r / 7), .rotation = uint16_t(r),
                                  .number = int8_t(r), .modelKey = u32(0x200 + r), .kind = u32(1166 + r % 4),
                                  .flagNumber = uint16_t(300 + r)};
    for (int d = 0; d < kDoors; ++d) {
      room.doors.push_back({.flagNumber = uint16_t(10 + d), .linkRoom = int8_t(d), .linkArea = 1,
                            .roomPart = int8_t(3 * d), .sidePart1 = int8_t(3 * d + 1), .sidePart2 = int8_t(3 * d + 2)});
    }
    for (int s = 0; s < kSwitches; ++s) room.switches.push_back({.part = int8_t(18 + s), .source = uint8_t(s), .value = 2});
    rooms.push_back(room);
  }
  return rooms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  auto memory = std::make_unique<Memory>();
  testing_support::MinimapGame game(*memory);
  for (int r = 0; r < 4; ++r) game.setRotation(r, 0.5f * float(r), float(r), -float(r));
  const u32 list = game.addArea(kArea, benchRooms());
  for (int d = 0; d < kDoors; ++d) game.setDoorFlag(uint16_t(10 + d), true);
  game.setRevealKey(kArea, 3);
  game.setRevealAll(true);
  game.setStable(true);
  game.setPlayer(kArea, 20, 100, 100, 0.3f);

  Iso9660 disc;
  Minimap minimap(disc);
  minimap.memory = memory.get();
  for (int r = 0; r < kRooms; ++r) minimap.models[u32(0x200 + r)] = benchModel(r);
  minimap.currentArea = kArea;
  Cpu cpu(*memory);
  gameHooks().reset();
  // Up to the map shown with its mesh built: from here on each update only
  // hashes the unchanged state.
  for (int i = 0; i < 30; ++i) {
    ++gameHooks().gameFrameCounter;
    minimap.update(cpu, true);
  }
  const u64 version = minimap.published.meshVersion;

  // The reference: the same models' points placed, nothing else.
  std::vector<RoomPlacement> placements;
  for (int r = 0; r < kRooms; ++r) placements.push_back(minimap.placement(RoomRecord::read(memory.get(), list + 24 * r)));
  BestTime update, build, reference;
  size_t builtSize = 0, referenceSize = 0;
  for (int round = 0; round < rounds; ++round) {
    update.time([&] {
      for (int i = 0; i < kUpdatesPerRound; ++i) {
        ++gameHooks().gameFrameCounter;
        minimap.update(cpu, true);
      }
    });
    build.time([&] {
      std::vector<MinimapVertex> mesh;
      minimap.buildMesh(kArea, 0, list, kRooms, true, mesh);
      builtSize = mesh.size();
    });
    reference.time([&] {
      std::vector<MinimapVertex> mesh;
      for (int r = 0; r < kRooms; ++r) {
        for (const RoomModelPart& part : minimap.models.at(u32(0x200 + r)).parts) {
          for (const RoomModelPart::Point& p : part.triangles) mesh.push_back({placements[r].place(p.x, p.y), 0xFFFFFFFF});
        }
      }
      referenceSize = mesh.size();
    });
  }
  if (minimap.published.meshVersion != version || minimap.published.visible == 0) {
    std::fprintf(stderr, "error: the updates were not hash-only on a shown map\n");
    return 1;
  }
  const double updateShare = update.best / kUpdatesPerRound / kFrameBudget;
  const double buildRatio = build.best / reference.best;
  std::printf("%d rooms, %d doors and %d switches each; mesh of %zu vertices (the reference places %zu)\n", kRooms,
              kDoors, kSwitches, builtSize, referenceSize);
  std::printf("update (hash only): %.3f us, %.6f of the frame budget (needs %.4f or less): %s\n",
              update.best / kUpdatesPerRound * 1e6, updateShare, kAllowedUpdateShare,
              updateShare <= kAllowedUpdateShare ? "ok" : "too slow");
  std::printf("buildMesh: %.3f ms, %.2f x the placing loop (%.3f ms; needs %.1f or less): %s; %.4f of the frame budget\n",
              build.best * 1e3, buildRatio, reference.best * 1e3, kAllowedBuildRatio,
              buildRatio <= kAllowedBuildRatio ? "ok" : "too slow", build.best / kFrameBudget);
  return updateShare <= kAllowedUpdateShare && buildRatio <= kAllowedBuildRatio ? 0 : 1;
}
