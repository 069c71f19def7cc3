/*
 * Decodes the game's room, door and switch records from EE memory into plain structs, reading each
 * field on its own through readGame at a fixed byte offset from the record's address. A RoomRecord
 * carries the addresses of its door and switch arrays, which callers step through by each record's
 * kSize and decode with the other readers.
 */
#include "extras/minimap_records.h"

#include "extras/game_memory.h"

RoomRecord RoomRecord::read(Memory* m, u32 a) {
  // Bytes 6-7 and 11 are not read; the three counts are signed bytes, so 0xFF reads as -1.
  return {.gridX = readGame<s16>(m, a + 0),
          .gridY = readGame<s16>(m, a + 2),
          .rotation = readGame<u16>(m, a + 4),
          .number = readGame<s8>(m, a + 8),
          .doorCount = readGame<s8>(m, a + 9),
          .switchCount = readGame<s8>(m, a + 10),
          .modelKey = readGame<u32>(m, a + 12),
          .doors = readGame<u32>(m, a + 16),
          .switches = readGame<u32>(m, a + 20)};
}

// Only the low 14 bits are kept: a word of 0x1C005 gives flag number 5.
u32 DoorRecord::readFlagNumber(Memory* m, u32 a) { return readGame<u32>(m, a) & kFlagNumberMask; }

DoorRecord DoorRecord::read(Memory* m, u32 a) {
  // Bytes 7-8 and 14-15 of the 16-byte record are skipped.
  return {.flagNumber = readFlagNumber(m, a),
          .linkRoom = readGame<s8>(m, a + 4),
          .linkArea = readGame<s8>(m, a + 5),
          .group = readGame<s8>(m, a + 6),
          .groupPart = readGame<s8>(m, a + 9),
          .roomPart = readGame<s8>(m, a + 10),
          .sidePart1 = readGame<s8>(m, a + 11),
          .markPart = readGame<s8>(m, a + 12),
          .sidePart2 = readGame<s8>(m, a + 13)};
}

SwitchRecord SwitchRecord::read(Memory* m, u32 a) {
  return {.enable = readGame<u8>(m, a + 0),
          .part = readGame<s8>(m, a + 1),
          .source = readGame<u8>(m, a + 2),
          .value = readGame<s8>(m, a + 3)};
}
