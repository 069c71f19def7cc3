#pragma once
// The minimap overlay: the rooms of the area the player is in, drawn from the
// map block that the game keeps for each area in FILEDATA.BIN and coloured by
// the game's own door, switch and room state, with an arrow for the player.
// Updated once per frame on the main thread; what the presenter draws is
// published under the mutex of the MinimapPublication it derives from.
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/minimap_view.h"
#include "common/types.h"
#include "disc/iso9660.h"
#include "extras/minimap_records.h"
#include "extras/room_model.h"

class Cpu;
class Memory;

class Minimap : public MinimapPublication {
public:
  explicit Minimap(Iso9660& reader) : disc(reader) {}

  // One frame: the stability tests, the area and its mesh when the state it
  // hangs on changed, the player's place and heading, the fade; then the
  // view is published. `enabled` is the player's minimap setting.
  void update(Cpu& cpu, bool enabled);
  // Copies the view over the published one, keeping the published version.
  void publishView();

  // Makes `area` the current area and caches the room models of its map block.
  // The area is current before anything can fail, so a block that does not
  // load is not tried again until the player enters another area; the cache
  // then stays empty.
  void loadArea(s32 area);

  // The area's room list (0: not listed; `count` is then left as it was).
  u32 findRoomList(s32 area, s32& count) const;
  // The group of the door the player came in by, else the area's default.
  s32 entryGroup(s32 area, s32 roomNumber, u32 list, s32 count) const;
  bool areaRevealed(s32 area) const;
  bool doorRevealed(u32 door, s32 area, s32 roomNumber, bool revealed) const;
  bool roomFlag(s32 area, s32 roomNumber) const;
  // A hash of exactly what buildMesh reads that can change while the area
  // stays: door flags, room flags of rooms with switches, the global switch.
  u64 stateHash(s32 area, s32 group, u32 list, s32 count, bool revealed) const;
  // Appends the area's coloured triangles in map units.
  void buildMesh(s32 area, s32 group, u32 list, s32 count, bool revealed, std::vector<MinimapVertex>& out) const;

  // Where a room's plane lands on the map.
  RoomPlacement placement(const RoomRecord& room) const;

  Iso9660& disc;
  Memory* memory = nullptr;              // EE memory, given again by every update
  std::optional<Iso9660::File> filedata;  // looked up at each area change until found
  s32 currentArea = -1;
  std::unordered_map<u32, RoomModel> models;  // by the model key the game's room records carry

  u64 meshHash = 0;       // stateHash of the mesh last built; 0 after an area change
  u64 lastGameFrame = 0;  // the game's frame count at the previous update
  // Consecutive updates: the game's frame count standing still, bit 0 of
  // its frame flag clear, every show condition holding. They stop at the
  // largest int32 rather than wrap.
  static constexpr s32 kStalledAtStart = 1000;  // no update is stable before the game counts a frame
  s32 stalledFrames = kStalledAtStart;
  s32 flagClearFrames = 0;
  s32 stableFrames = 0;
  float fade = 0;     // opacity
  MinimapView view;   // the main thread's working copy; its meshVersion is not used

private:
  void loadBlock(std::span<const u8> block);
  // The shown part of update, from the area on; false: hide instead.
  bool showArea();
  void hide();
  u32 roomKind(s32 area, s32 roomNumber) const;
  bool doorFlag(u32 door) const;
  bool globalSwitch() const;
};

// The run's one minimap: null until initMinimap makes it, which the machine
// does once, in window mode with recompiled code.
inline Minimap* activeMinimap = nullptr;
void initMinimap(Iso9660& disc);
