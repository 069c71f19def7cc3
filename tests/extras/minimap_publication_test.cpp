// The minimap's publication between the main thread and the presenter's: a
// reader thread copies the view and, when its version moved on, the mesh,
// as the presenter does, while 10,000 updates rebuild the mesh now and then.
// Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "ee/cpu.h"
#include "extras/game_hooks.h"
#include "minimap_fixture.h"

using namespace testing_support;

namespace {

bool sameMesh(const std::vector<MinimapVertex>& a, const std::vector<MinimapVertex>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].at.x != b[i].at.x || a[i].at.y != b[i].at.y || a[i].colour != b[i].colour) return false;
  }
  return true;
}

using MinimapPublication = MinimapFixture;

TEST_F(MinimapPublication, EveryCopyIsAWholePublishedMeshOfItsVersion) {
  gameHooks().reset();
  constexpr uint32_t kKey = 5;
  // Four parts, each coloured by a door of its own: which doors are flagged
  // decides the mesh, a different one at every rebuild.
  minimap.models[kKey] = partsModel({-1, -1, -1, -1}, {0, 1, 2, 3});
  std::vector<MapDoor> doors;
  for (int8_t part = 0; part < 4; ++part) doors.push_back({.flagNumber = uint16_t(40 + part), .roomPart = part});
  game.addArea(3, {MapRoom{.number = 1, .modelKey = kKey, .doors = doors}});
  minimap.currentArea = 3;
  game.setRotation(0, 0, 0, 0);
  game.setStable(true);
  game.setPlayer(3, 1, 0, 0, 0);
  Cpu cpu{*memory};

  std::atomic<bool> done = false;
  std::map<uint64_t, std::vector<MinimapVertex>> copies;  // the reader's, by version
  std::thread reader([&] {
    MinimapCopy copy;
    while (!done.load()) {
      copy.copyFrom(minimap);
      if (copy.view.meshVersion != copy.meshVersion) ADD_FAILURE() << "the view's version is not the mesh's";
      copies.emplace(copy.meshVersion, copy.mesh);
    }
  });

  std::map<uint64_t, std::vector<MinimapVertex>> published;  // the writer's, by version
  for (int update = 0; update < 10000; ++update) {
    if (update % 97 == 0) {
      const int pattern = update / 97;
      for (int part = 0; part < 4; ++part) game.setDoorFlag(uint16_t(40 + part), (pattern >> part & 1) != 0);
    }
    ++gameHooks().gameFrameCounter;
    minimap.update(cpu, true);
    const std::lock_guard lock(minimap.mutex);
    published.emplace(minimap.published.meshVersion, minimap.mesh);
  }
  done = true;
  reader.join();

  EXPECT_GT(published.size(), 90u) << "the mesh was rebuilt now and then";
  EXPECT_EQ(published.rbegin()->first, published.size() - 1) << "one version per rebuild, none skipped";
  EXPECT_GT(copies.size(), 1u);
  for (const auto& [version, mesh] : copies) {
    ASSERT_EQ(published.count(version), 1u) << version;
    EXPECT_TRUE(sameMesh(mesh, published.at(version))) << "version " << version;
  }
}

}  // namespace
