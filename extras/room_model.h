#pragma once
// One room of the map as the disc's map blocks hold it: a chunk that lists
// items, each a numbered part of the room whose shape is a VIF stream of
// vertices (three 12.4 fixed-point integers) and a triangle strip of indices,
// with a parent for each part id. The shape is kept flat, in the room's plane.
#include <span>
#include <vector>

#include "common/types.h"

struct RoomModelPart {
  struct Point {
    float x = 0;
    float y = 0;
  };

  u32 id = 0;                    // the item's part id, a byte value
  std::vector<Point> triangles;  // every three points form one triangle
};

struct RoomModel {
  std::vector<RoomModelPart> parts;  // in the order the chunk lists its items
  // Entry i: the parent part id of part id i; negative or not below the
  // size means none. The size is the number of part ids the room knows.
  std::vector<s16> parents;
};

// Never fails: damaged data gives fewer parts or none, and no read leaves the
// chunk's bytes.
RoomModel parseRoomModel(std::span<const u8> chunk);
