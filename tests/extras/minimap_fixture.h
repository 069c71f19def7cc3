#pragma once
// A minimap over a fake game in EE memory, with room models built here: part
// id i of a model is one triangle at x = i + 1, so that a mesh built with
// rotation 0 at grid (0, 0) without offsets tells which parts it drew.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "disc/iso9660.h"
#include "ee/memory.h"
#include "extras/minimap.h"
#include "support/minimap_game.h"

namespace testing_support {

inline RoomModel partsModel(std::vector<int16_t> parents, std::vector<uint32_t> ids) {
  RoomModel model;
  model.parents = std::move(parents);
  for (uint32_t id : ids) {
    const float x = float(id + 1);
    model.parts.push_back({id, {{x, 0}, {x, 1}, {x + 0.5f, 0}}});
  }
  return model;
}

// Part id -> colour of the parts a mesh drew with the plain placement.
inline std::map<int, uint32_t> drawnParts(const std::vector<MinimapVertex>& mesh) {
  std::map<int, uint32_t> parts;
  for (size_t i = 0; i + 2 < mesh.size(); i += 3) {
    const int id = int(std::lround(-mesh[i].at.x)) - 1;
    EXPECT_EQ(parts.count(id), 0u) << "part " << id << " drawn twice";
    parts[id] = mesh[i].colour;
  }
  return parts;
}

struct MinimapFixture : ::testing::Test {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  MinimapGame game{*memory};
  Iso9660 disc;  // no image: FILEDATA.BIN is nowhere
  Minimap minimap{disc};

  MinimapFixture() { minimap.memory = memory.get(); }
};

}  // namespace testing_support
