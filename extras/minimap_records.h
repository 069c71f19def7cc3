#pragma once
// The game's records of an area's rooms as the minimap reads them from EE
// memory, and the placement that puts a room's plane into map units. Each
// field is read on its own through readGame: a field that is not memory
// reads as 0.
#include "common/minimap_view.h"
#include "common/types.h"

class Memory;

// One room of an area's room list.
struct RoomRecord {
  static constexpr u32 kSize = 24;
  s16 gridX = 0;
  s16 gridY = 0;
  u16 rotation = 0;  // the low 2 bits index the rotation tables
  s8 number = 0;
  s8 doorCount = 0;    // 0 or less: none
  s8 switchCount = 0;  // 0 or less: none
  u32 modelKey = 0;    // the room's model in the area's map block
  u32 doors = 0;       // address of its DoorRecords
  u32 switches = 0;    // address of its SwitchRecords

  static RoomRecord read(Memory* memory, u32 address);
};

// One door of a room: the parts it colours and hides, the room it leads to.
struct DoorRecord {
  static constexpr u32 kSize = 16;
  static constexpr u32 kFlagNumberMask = 0x3FFF;
  u32 flagNumber = 0;  // its byte among the door flags
  s8 linkRoom = 0;
  s8 linkArea = 0;
  s8 group = 0;
  s8 groupPart = 0;  // part ids; negative: none
  s8 roomPart = 0;
  s8 sidePart1 = 0;
  s8 markPart = 0;
  s8 sidePart2 = 0;

  static DoorRecord read(Memory* memory, u32 address);
  static u32 readFlagNumber(Memory* memory, u32 address);
};

// One switch of a room: hides a part while its source bit says so.
struct SwitchRecord {
  static constexpr u32 kSize = 4;
  static constexpr u8 kSourceRoomFlag = 1;  // else the global switch bit
  u8 enable = 0;  // the record applies only while 0
  s8 part = 0;
  u8 source = 0;
  s8 value = 0;

  static SwitchRecord read(Memory* memory, u32 address);
};

// A room's plane in map units, by its rotation index and grid cell: the
// mesh's points and (summed in its own order) the player's position.
struct RoomPlacement {
  // The grid cell's size: the game's constant, a hair below 16.
  static constexpr float kCell = 15.999999f;
  float cosine = 1;
  float sine = 0;
  float offsetX = 0;  // the rotation's tx and ty
  float offsetY = 0;
  float cellX = 0;  // kCell x the grid cell
  float cellY = 0;

  MinimapVertex::Point place(float x, float y) const {
    return {-(x * cosine + y * sine + (offsetX - cellX)), (y * cosine - x * sine) + (cellY + offsetY)};
  }
  MinimapVertex::Point placePlayer(float x, float y) const {
    return {-(x * cosine + y * sine - cellX + offsetX), y * cosine - x * sine + cellY + offsetY};
  }
};
