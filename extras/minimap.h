#pragma once
// The minimap overlay: the room shapes of the area the player is in, read from
// the map block that the game keeps for each area in FILEDATA.BIN.
#include <optional>
#include <span>
#include <unordered_map>

#include "common/types.h"
#include "disc/iso9660.h"
#include "extras/room_model.h"

class Memory;

class Minimap {
public:
  explicit Minimap(Iso9660& reader) : disc(reader) {}

  // Makes `area` the current area and caches the room models of its map block.
  // The area is current before anything can fail, so a block that does not
  // load is not tried again until the player enters another area; the cache
  // then stays empty.
  void loadArea(s32 area);

  Iso9660& disc;
  Memory* memory = nullptr;              // EE memory, given again by every update
  std::optional<Iso9660::File> filedata;  // looked up at each area change until found
  s32 currentArea = -1;
  std::unordered_map<u32, RoomModel> models;  // by the model key the game's room records carry

private:
  void loadBlock(std::span<const u8> block);
};
