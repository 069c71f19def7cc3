// What the minimap reads of the game's state: the area's room list, the door
// the player came in by, whether the area and its doors are revealed, the
// flags, and the hash of all that the mesh depends on.
#include <array>
#include <cmath>

#include "common/fnv1a.h"
#include "extras/game_memory.h"
#include "extras/minimap.h"

namespace {

// The area directory: +10 i16 entry count, +12 address of 8-byte entries
// {i8 area, i8 room count, 2 unused bytes, u32 room-list address}.
constexpr u32 kAreaDirectory = 0x9527B8;
constexpr u32 kDirectoryCount = 10;
constexpr u32 kDirectoryEntries = 12;
constexpr u32 kDirectoryEntrySize = 8;
constexpr u32 kEntryRoomCount = 1;
constexpr u32 kEntryRoomList = 4;

// Per rotation index: the angle in radians and the offsets.
constexpr u32 kRotationAngles = 0x952EA0;
constexpr u32 kRotationOffsetsX = 0x952EB0;
constexpr u32 kRotationOffsetsY = 0x952EC0;
constexpr u16 kRotationIndexMask = 3;

// Room info: [0x94470C] + 12 holds B; B + 12 area + 8 holds the area's
// 20-byte records: +0 room kind, +12 the room's flag number (low 14 bits).
constexpr u32 kRoomInfoRoot = 0x94470C;
constexpr u32 kRoomInfoAreas = 12;
constexpr u32 kRoomInfoAreaSize = 12;
constexpr u32 kRoomInfoRecords = 8;
constexpr u32 kRoomInfoSize = 20;
constexpr u32 kRoomInfoKind = 0;
constexpr u32 kRoomInfoFlag = 12;
constexpr u16 kFlagNumberMask = 0x3FFF;
constexpr u32 kFlagWords = 0x93CC78;  // address of the u32 flag words
constexpr u32 kRoomFlagBit = 27;

constexpr u32 kGlobalSwitchRoot = 0x93CC10;  // P: bit 10 of the word at P + 4
constexpr u32 kGlobalSwitchWord = 4;
constexpr u32 kGlobalSwitchBit = 10;
constexpr u32 kDoorFlags = 0x93CCC4;  // address of one byte per flag number, bit 0

// Revealing an area: its key, the reveal-all switch, the 13 range records
// {kind, low, high, count} and the {i16 key, i16 value} pairs by kind.
constexpr u32 kRevealKeys = 0x9526E8;
constexpr u32 kRevealAllIndex = 0xAED100;
constexpr u32 kRevealAllValues = 0x93CD98;
constexpr u32 kRevealAllStride = 8;
constexpr u32 kRevealAll = 2;
constexpr u32 kRanges = 0x94AB30;
constexpr u32 kRangeCount = 13;
constexpr u32 kRangeSize = 16;
constexpr u32 kRangeLow = 4;
constexpr u32 kRangeHigh = 8;
constexpr u32 kRangePairCount = 12;
constexpr u32 kRevealPairs = 0xAEF800;
constexpr u32 kPairSize = 4;
constexpr s32 kNoPairs = -1;
// Byte offset of each kind's pairs; only kinds 1 to 10 are looked up.
constexpr std::array<s32, 11> kPairGroupOffsets = {kNoPairs, 0, 348, 484, 600, 708, 848, 880, 1072, kNoPairs, 1156};
constexpr s32 kFirstPairKind = 1;

// Revealed doors: per area the address of 8-byte entries by room number,
// {address of {i16 area, i16 room} pairs, i32 count; negative: every door}.
constexpr u32 kRoomLinks = 0x9526A0;
constexpr u32 kRoomLinkSize = 8;
constexpr u32 kRoomLinkCount = 4;

// The door the player came in by (its link area and room), and the group
// taken when no door of the room matches.
constexpr u32 kEntryLinkArea = 0xAED080;
constexpr u32 kEntryLinkRoom = 0xAED082;
constexpr u32 kDefaultGroups = 0x9527F0;

// Table addresses indexed by an area or room number wrap as the game's do.
constexpr u32 at(u32 table, s32 index, u32 stride) { return table + stride * u32(index); }

class Hash {
public:
  void mix(u64 value) { h_ = (h_ ^ value) * kFnv1aPrime; }
  u64 value() const { return h_; }

private:
  u64 h_ = kFnv1aOffsetBasis;
};

}  // namespace

u32 Minimap::findRoomList(s32 area, s32& count) const {
  const u32 directory = readGame<u32>(memory, kAreaDirectory);
  if (directory == 0) return 0;
  const s16 entries = readGame<s16>(memory, directory + kDirectoryCount);
  const u32 first = readGame<u32>(memory, directory + kDirectoryEntries);
  for (s32 i = 0; i < entries; ++i) {
    const u32 entry = at(first, i, kDirectoryEntrySize);
    if (readGame<s8>(memory, entry) != area) continue;
    count = readGame<s8>(memory, entry + kEntryRoomCount);
    return readGame<u32>(memory, entry + kEntryRoomList);
  }
  return 0;
}

s32 Minimap::entryGroup(s32 area, s32 roomNumber, u32 list, s32 count) const {
  const s16 linkArea = readGame<s16>(memory, kEntryLinkArea);
  const s16 linkRoom = readGame<s16>(memory, kEntryLinkRoom);
  for (s32 i = 0; i < count; ++i) {
    const RoomRecord room = RoomRecord::read(memory, at(list, i, RoomRecord::kSize));
    if (room.number != roomNumber) continue;
    for (s32 d = 0; d < room.doorCount; ++d) {
      const DoorRecord door = DoorRecord::read(memory, at(room.doors, d, DoorRecord::kSize));
      if (door.linkArea == linkArea && door.linkRoom == linkRoom) return door.group;
    }
  }
  return readGame<s16>(memory, at(kDefaultGroups, area, 4));
}

bool Minimap::areaRevealed(s32 area) const {
  const s32 key = readGame<s32>(memory, at(kRevealKeys, area, 4));
  if (key == 0) return false;
  const u32 all = readGame<u32>(memory, kRevealAllIndex);
  if (readGame<u32>(memory, at(kRevealAllValues, s32(all), kRevealAllStride)) == kRevealAll) return true;
  for (u32 i = 0; i < kRangeCount; ++i) {
    const u32 range = kRanges + kRangeSize * i;
    if (!(readGame<s32>(memory, range + kRangeLow) <= key && key < readGame<s32>(memory, range + kRangeHigh))) continue;
    const s32 kind = readGame<s32>(memory, range);
    if (kind < kFirstPairKind || kind >= s32(kPairGroupOffsets.size()) || kPairGroupOffsets[kind] == kNoPairs) {
      return false;
    }
    const s32 pairs = readGame<s32>(memory, kRanges + kRangeSize * u32(kind) + kRangePairCount);
    const u32 group = kRevealPairs + u32(kPairGroupOffsets[kind]);
    // A key of 0 ends the pairs, and memory's end reads as one.
    for (s32 j = 0; j < pairs; ++j) {
      const s16 pairKey = readGame<s16>(memory, at(group, j, kPairSize));
      if (pairKey == 0) return false;
      if (pairKey == key) return readGame<s16>(memory, at(group, j, kPairSize) + 2) != 0;
    }
    return false;
  }
  return false;
}

bool Minimap::doorRevealed(u32 door, s32 area, s32 roomNumber, bool revealed) const {
  if (!revealed) return false;
  const u32 links = readGame<u32>(memory, at(kRoomLinks, area, 4));
  if (links == 0) return false;
  const u32 entry = at(links, roomNumber, kRoomLinkSize);
  const u32 pairs = readGame<u32>(memory, entry);
  const s32 count = readGame<s32>(memory, entry + kRoomLinkCount);
  if (count < 0) return true;
  const s8 linkArea = readGame<s8>(memory, door + 5);
  const s8 linkRoom = readGame<s8>(memory, door + 4);
  for (s32 j = 0; j < count; ++j) {
    const u32 pair = at(pairs, j, kPairSize);
    // Past the end of memory every pair reads (0, 0): the rest of the walk
    // is that one comparison.
    if (memory == nullptr || !isGameMemory(*memory, pair, 0, kPairSize)) return linkArea == 0 && linkRoom == 0;
    if (readGame<s16>(memory, pair) == linkArea && readGame<s16>(memory, pair + 2) == linkRoom) return true;
  }
  return false;
}

// The room-info record of a room; 0 when a pointer of the chain is null.
static u32 roomInfo(Memory* memory, s32 area, s32 roomNumber) {
  const u32 root = readGame<u32>(memory, kRoomInfoRoot);
  if (root == 0) return 0;
  const u32 areas = readGame<u32>(memory, root + kRoomInfoAreas);
  if (areas == 0) return 0;
  const u32 records = readGame<u32>(memory, at(areas, area, kRoomInfoAreaSize) + kRoomInfoRecords);
  if (records == 0) return 0;
  return at(records, roomNumber, kRoomInfoSize);
}

u32 Minimap::roomKind(s32 area, s32 roomNumber) const {
  const u32 info = roomInfo(memory, area, roomNumber);
  return info == 0 ? 0 : readGame<u32>(memory, info + kRoomInfoKind);
}

bool Minimap::roomFlag(s32 area, s32 roomNumber) const {
  const u32 info = roomInfo(memory, area, roomNumber);
  const u32 words = readGame<u32>(memory, kFlagWords);
  if (info == 0 || words == 0) return false;
  const u32 flag = readGame<u16>(memory, info + kRoomInfoFlag) & kFlagNumberMask;
  return (readGame<u32>(memory, words + 4 * flag) >> kRoomFlagBit & 1) != 0;
}

bool Minimap::doorFlag(u32 door) const {
  const u32 flags = readGame<u32>(memory, kDoorFlags);
  if (flags == 0) return false;
  return (readGame<u8>(memory, flags + DoorRecord::readFlagNumber(memory, door)) & 1) != 0;
}

bool Minimap::globalSwitch() const {
  const u32 root = readGame<u32>(memory, kGlobalSwitchRoot);
  if (root == 0) return false;
  return (readGame<u32>(memory, root + kGlobalSwitchWord) >> kGlobalSwitchBit & 1) != 0;
}

u64 Minimap::stateHash(s32 area, s32 group, u32 list, s32 count, bool revealed) const {
  Hash hash;
  hash.mix(u64(s64{area}));
  hash.mix(u64(s64{group}));
  hash.mix(revealed ? 1 : 0);
  hash.mix(globalSwitch() ? 1 : 0);
  // Every room counts, with or without a model: its flags are read the same.
  for (s32 i = 0; i < count; ++i) {
    const RoomRecord room = RoomRecord::read(memory, at(list, i, RoomRecord::kSize));
    for (s32 d = 0; d < room.doorCount; ++d) hash.mix(doorFlag(at(room.doors, d, DoorRecord::kSize)) ? 1 : 0);
    if (room.switchCount > 0) hash.mix(roomFlag(area, room.number) ? 1 : 0);
  }
  return hash.value();
}

RoomPlacement Minimap::placement(const RoomRecord& room) const {
  const u32 r = room.rotation & kRotationIndexMask;
  const float angle = readGame<float>(memory, kRotationAngles + 4 * r);
  return {.cosine = std::cos(angle),
          .sine = std::sin(angle),
          .offsetX = readGame<float>(memory, kRotationOffsetsX + 4 * r),
          .offsetY = readGame<float>(memory, kRotationOffsetsY + 4 * r),
          .cellX = RoomPlacement::kCell * float(room.gridX),
          .cellY = RoomPlacement::kCell * float(room.gridY)};
}
