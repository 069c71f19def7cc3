#pragma once
// The game state the minimap reads, laid out in EE memory the way the game
// keeps it: the area directory with each area's room list, the rooms' doors
// and switches, the room-info records with their kinds and flag numbers, the
// flag words, door flags and the global switch, the rotation tables, the
// reveal keys with their range records and pairs, the per-room link pairs,
// the door the player came in by, the player and the stability words.
// Everything the tables point to is placed in a heap above the game's
// fixed addresses.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "ee/memory.h"

namespace testing_support {

struct MapDoor {
  uint16_t flagNumber = 0;
  int8_t linkRoom = 0;
  int8_t linkArea = 0;
  int8_t group = 0;
  int8_t groupPart = -1;
  int8_t roomPart = -1;
  int8_t sidePart1 = -1;
  int8_t markPart = -1;
  int8_t sidePart2 = -1;
};

struct MapSwitch {
  uint8_t enable = 0;
  int8_t part = -1;
  uint8_t source = 0;  // 1: the room flag; else the global switch bit
  int8_t value = 0;
};

struct MapRoom {
  int16_t gridX = 0;
  int16_t gridY = 0;
  uint16_t rotation = 0;
  int8_t number = 0;
  uint32_t modelKey = 0;
  std::vector<MapDoor> doors;
  std::vector<MapSwitch> switches;
  uint32_t kind = 0;        // its room-info record
  uint16_t flagNumber = 0;  // of its room flag (bit 27 of the flag word)
};

class MinimapGame {
public:
  static constexpr uint32_t kHeap = 0x01000000;
  static constexpr uint32_t kFlagCount = 0x4000;
  static constexpr int kDirectoryCapacity = 64;
  static constexpr uint32_t kRoomInfoAreas = 256;  // area bytes 0 to 255 as the game indexes them
  static constexpr uint32_t kRoomSlots = 256;

  explicit MinimapGame(Memory& m) : memory(m) {
    directory_ = alloc(16);
    entries_ = alloc(8 * kDirectoryCapacity);
    put<uint32_t>(0x9527B8, directory_);
    put<uint32_t>(directory_ + 12, entries_);
    flagWords_ = alloc(4 * kFlagCount);
    put<uint32_t>(0x93CC78, flagWords_);
    doorFlags_ = alloc(kFlagCount);
    put<uint32_t>(0x93CCC4, doorFlags_);
    globalSwitch_ = alloc(8);
    put<uint32_t>(0x93CC10, globalSwitch_);
    const uint32_t root = alloc(16);
    roomInfoAreas_ = alloc(12 * kRoomInfoAreas);
    put<uint32_t>(0x94470C, root);
    put<uint32_t>(root + 12, roomInfoAreas_);
  }

  template <typename T>
  void put(uint32_t address, T value) {
    uint8_t* p = memory.hostPtr(address, sizeof(T));
    if (p != nullptr) std::memcpy(p, &value, sizeof(T));
  }
  template <typename T>
  T get(uint32_t address) {
    T value{};
    const uint8_t* p = memory.hostPtr(address, sizeof(T));
    if (p != nullptr) std::memcpy(&value, p, sizeof(T));
    return value;
  }

  uint32_t alloc(uint32_t size) {
    const uint32_t at = heap_;
    heap_ += (size + 15) & ~15u;
    return at;
  }

  // Lists the area with its rooms (a later listing of the same area comes
  // after the earlier one in the directory); the room list's address.
  uint32_t addArea(int8_t area, const std::vector<MapRoom>& rooms) {
    const uint32_t list = alloc(24 * uint32_t(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) writeRoom(area, list + 24 * uint32_t(i), rooms[i]);
    const uint32_t entry = entries_ + 8 * uint32_t(areas_++);
    put<int8_t>(entry, area);
    put<int8_t>(entry + 1, int8_t(rooms.size()));
    put<uint32_t>(entry + 4, list);
    put<int16_t>(directory_ + 10, int16_t(areas_));
    return list;
  }
  // The address of door d of room r of a list.
  uint32_t doorAddress(uint32_t list, int room, int door) { return get<uint32_t>(list + 24 * room + 16) + 16 * door; }

  void setRotation(int r, float angle, float tx, float ty) {
    put<float>(0x952EA0 + 4 * r, angle);
    put<float>(0x952EB0 + 4 * r, tx);
    put<float>(0x952EC0 + 4 * r, ty);
  }

  void setDoorFlag(uint16_t flag, bool on) { put<uint8_t>(doorFlags_ + flag, on ? 0xFD | 1 : 0xFE); }
  void setRoomFlag(uint16_t flag, bool on) {
    put<uint32_t>(flagWords_ + 4 * flag, on ? 0x08000000u | 0x5A5 : 0xF7FFFFFFu);
  }
  void setGlobalSwitch(bool on) { put<uint32_t>(globalSwitch_ + 4, on ? 0x400u | 0x3 : ~0x400u); }

  // Revealing: the area's key, the reveal-all switch, range record i, pair j
  // of a kind's group.
  void setRevealKey(int area, int32_t key) { put<int32_t>(0x9526E8 + 4 * area, key); }
  void setRevealAll(bool on) {
    put<uint32_t>(0xAED100, 5);
    put<uint32_t>(0x93CD98 + 8 * 5, on ? 2 : 1);
  }
  void setRange(int i, int32_t kind, int32_t low, int32_t high, int32_t count) {
    const uint32_t r = 0x94AB30 + 16 * i;
    put<int32_t>(r, kind);
    put<int32_t>(r + 4, low);
    put<int32_t>(r + 8, high);
    put<int32_t>(r + 12, count);
  }
  static constexpr int32_t kPairOffsets[11] = {-1, 0, 348, 484, 600, 708, 848, 880, 1072, -1, 1156};
  void setPair(int kind, int j, int16_t key, int16_t value) {
    const uint32_t p = 0xAEF800 + uint32_t(kPairOffsets[kind]) + 4 * j;
    put<int16_t>(p, key);
    put<int16_t>(p + 2, value);
  }
  // The room's link pairs {area, room}; a negative count reveals every door.
  void setRoomLinks(int area, int8_t room, const std::vector<std::pair<int16_t, int16_t>>& pairs, int32_t count) {
    uint32_t entries = get<uint32_t>(0x9526A0 + 4 * area);
    if (entries == 0) {
      entries = alloc(8 * kRoomSlots);
      put<uint32_t>(0x9526A0 + 4 * area, entries);
    }
    const uint32_t list = alloc(4 * uint32_t(pairs.size()) + 4);
    for (size_t j = 0; j < pairs.size(); ++j) {
      put<int16_t>(list + 4 * uint32_t(j), pairs[j].first);
      put<int16_t>(list + 4 * uint32_t(j) + 2, pairs[j].second);
    }
    const uint32_t entry = entries + 8 * uint32_t(uint8_t(room));
    put<uint32_t>(entry, list);
    put<int32_t>(entry + 4, count);
  }
  void setEntryLink(int16_t area, int16_t room) {
    put<int16_t>(0xAED080, area);
    put<int16_t>(0xAED082, room);
  }
  void setDefaultGroup(int area, int16_t group) { put<int16_t>(0x9527F0 + 4 * area, group); }

  // The player in the area's room, at world x and z facing `heading`.
  void setPlayer(int8_t area, uint8_t room, float x, float z, float heading) {
    put<int8_t>(0xAED050, area);
    put<uint8_t>(0xAED051, room);
    put<float>(0xB06790, x);
    put<float>(0xB06798, z);
    put<float>(0xB067AC, heading);
  }
  // Every show condition but the game's frame count holds, or one fails.
  void setStable(bool stable) {
    if (state_ == 0) state_ = alloc(512);
    put<uint32_t>(0xB06880, state_);
    put<int16_t>(state_ + 324, 3);
    put<int16_t>(state_ + 326 + 6, stable ? 2 : 1);
    put<uint32_t>(0xBA0968, 1);  // set by the game every frame
    put<uint8_t>(0xB065C8, 0);
    put<uint32_t>(0xAED030, 0);
  }

  Memory& memory;

private:
  void writeRoom(int8_t area, uint32_t at, const MapRoom& room) {
    const uint32_t doors = alloc(16 * uint32_t(room.doors.size()));
    const uint32_t switches = alloc(4 * uint32_t(room.switches.size()));
    put<int16_t>(at, room.gridX);
    put<int16_t>(at + 2, room.gridY);
    put<uint16_t>(at + 4, room.rotation);
    put<int8_t>(at + 8, room.number);
    put<int8_t>(at + 9, int8_t(room.doors.size()));
    put<int8_t>(at + 10, int8_t(room.switches.size()));
    put<uint32_t>(at + 12, room.modelKey);
    put<uint32_t>(at + 16, doors);
    put<uint32_t>(at + 20, switches);
    for (size_t d = 0; d < room.doors.size(); ++d) {
      const MapDoor& door = room.doors[d];
      const uint32_t a = doors + 16 * uint32_t(d);
      put<uint32_t>(a, 0xFFFFC000u | door.flagNumber);  // only the low 14 bits count
      put<int8_t>(a + 4, door.linkRoom);
      put<int8_t>(a + 5, door.linkArea);
      put<int8_t>(a + 6, door.group);
      put<int8_t>(a + 9, door.groupPart);
      put<int8_t>(a + 10, door.roomPart);
      put<int8_t>(a + 11, door.sidePart1);
      put<int8_t>(a + 12, door.markPart);
      put<int8_t>(a + 13, door.sidePart2);
    }
    for (size_t s = 0; s < room.switches.size(); ++s) {
      const MapSwitch& sw = room.switches[s];
      const uint32_t a = switches + 4 * uint32_t(s);
      put<uint8_t>(a, sw.enable);
      put<int8_t>(a + 1, sw.part);
      put<uint8_t>(a + 2, sw.source);
      put<int8_t>(a + 3, sw.value);
    }
    const uint32_t areaSlot = roomInfoAreas_ + 12 * uint32_t(uint8_t(area)) + 8;
    uint32_t infos = get<uint32_t>(areaSlot);
    if (infos == 0) {
      infos = alloc(20 * kRoomSlots);
      put<uint32_t>(areaSlot, infos);
    }
    const uint32_t info = infos + 20 * uint32_t(uint8_t(room.number));
    put<uint32_t>(info, room.kind);
    put<uint16_t>(info + 12, uint16_t(0xC000 | room.flagNumber));
  }

  uint32_t heap_ = kHeap;
  uint32_t directory_ = 0;
  uint32_t entries_ = 0;
  int areas_ = 0;
  uint32_t flagWords_ = 0;
  uint32_t doorFlags_ = 0;
  uint32_t globalSwitch_ = 0;
  uint32_t roomInfoAreas_ = 0;
  uint32_t state_ = 0;
};

}  // namespace testing_support
