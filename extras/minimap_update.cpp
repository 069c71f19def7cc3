// The minimap's frame: whether the game is in a state to show it, the area
// and its mesh, the player's place and heading, the fade, the publication.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "ee/cpu.h"
#include "extras/game_hooks.h"
#include "extras/game_memory.h"
#include "extras/minimap.h"

namespace {

// Bit 0 of this word: the map stays for 3 updates after it was last set.
constexpr u32 kFrameFlagWord = 0xBA0968;
constexpr u32 kFrameFlag = 1;
constexpr s32 kMaxFlagClearFrames = 3;
// The game's state object p: the i16 at p + 326 + 2 (i16 at p + 324) is 2
// while the player is free to move.
constexpr u32 kStateObject = 0xB06880;
constexpr u32 kStateIndex = 324;
constexpr u32 kStates = 326;
constexpr s16 kFreeState = 2;
constexpr u32 kMenuByte = 0xB065C8;  // bits 0-1 clear
constexpr u8 kMenuBits = 3;
constexpr u32 kTransitionWord = 0xAED030;  // bits 0x28000 clear
constexpr u32 kTransitionBits = 0x28000;
constexpr s32 kMaxStalledFrames = 2;

constexpr u32 kCurrentArea = 0xAED050;  // i8
constexpr u32 kCurrentRoom = 0xAED051;  // u8
constexpr u32 kPlayerX = 0xB06790;
constexpr u32 kPlayerZ = 0xB06798;
constexpr u32 kPlayerHeading = 0xB067AC;
constexpr float kWorldToRoom = 0.08f;  // world units to a room plane's

// From hidden the map waits for this many stable updates in a row; it fades
// in over 12 updates and out over 6.
constexpr s32 kStableToShow = 24;
constexpr float kFadeIn = 0.083333336f;
constexpr float kFadeOut = 0.16666667f;

// Counts on or restarts at 0; a count never passes the largest int32.
s32 countIf(bool holds, s32 count) {
  if (!holds) return 0;
  return count == std::numeric_limits<s32>::max() ? count : count + 1;
}

}  // namespace

void Minimap::update(Cpu& cpu, bool enabled) {
  memory = &cpu.mem;
  const u64 frame = gameHooks().gameFrameCounter;
  stalledFrames = countIf(frame == lastGameFrame, stalledFrames);
  lastGameFrame = frame;
  flagClearFrames = countIf((readGame<u32>(memory, kFrameFlagWord) & kFrameFlag) == 0, flagClearFrames);
  if (!enabled) fade = 0;

  const u32 state = readGame<u32>(memory, kStateObject);
  const bool stable = state != 0 &&
                      readGame<s16>(memory, state + kStates + 2 * u32(s32(readGame<s16>(memory, state + kStateIndex)))) ==
                          kFreeState &&
                      stalledFrames <= kMaxStalledFrames && flagClearFrames <= kMaxFlagClearFrames &&
                      (readGame<u8>(memory, kMenuByte) & kMenuBits) == 0 &&
                      (readGame<u32>(memory, kTransitionWord) & kTransitionBits) == 0;
  stableFrames = countIf(stable, stableFrames);

  const bool show = enabled && stableFrames != 0 && (fade != 0 || stableFrames >= kStableToShow);
  if (!show || !showArea()) hide();
}

bool Minimap::showArea() {
  const s32 area = readGame<s8>(memory, kCurrentArea);
  const u8 roomByte = readGame<u8>(memory, kCurrentRoom);
  s32 count = 0;
  const u32 list = findRoomList(area, count);
  if (list == 0 || count <= 0) return false;
  // The last room of the number places the player.
  std::optional<RoomRecord> current;
  for (s32 i = 0; i < count; ++i) {
    const RoomRecord room = RoomRecord::read(memory, list + RoomRecord::kSize * u32(i));
    if (u8(room.number) == roomByte) current = room;
  }
  if (!current) return false;

  if (area != currentArea) {
    loadArea(area);
    meshHash = 0;
  }
  const s32 roomNumber = s8(roomByte);
  const s32 group = entryGroup(area, roomNumber, list, count);
  const bool revealed = areaRevealed(area);
  const u64 hash = stateHash(area, group, list, count, revealed);
  if (hash != meshHash) {
    meshHash = hash;
    std::vector<MinimapVertex> built;
    buildMesh(area, group, list, count, revealed, built);
    const std::lock_guard lock(mutex);
    mesh = std::move(built);
    ++published.meshVersion;
  }

  const RoomPlacement place = placement(*current);
  const MinimapVertex::Point centre =
      place.placePlayer(kWorldToRoom * readGame<float>(memory, kPlayerX), kWorldToRoom * readGame<float>(memory, kPlayerZ));
  const float heading = readGame<float>(memory, kPlayerHeading);
  const float ch = std::cos(heading);
  const float sh = std::sin(heading);
  fade = std::min(fade + kFadeIn, 1.0f);
  view = {.visible = 1,
          .centreX = centre.x,
          .centreY = centre.y,
          .facingX = -(ch * place.sine + sh * place.cosine),
          .facingY = ch * place.cosine - sh * place.sine,
          .alpha = fade,
          .meshVersion = 0};
  publishView();
  return true;
}

// The centre and the facing stay where they were; the mesh too.
void Minimap::hide() {
  fade = std::max(fade - kFadeOut, 0.0f);
  view.visible = fade > 0 ? 1 : 0;
  view.alpha = fade;
  publishView();
}

void Minimap::publishView() {
  const std::lock_guard lock(mutex);
  const u64 version = published.meshVersion;
  published = view;
  published.meshVersion = version;
}

void initMinimap(Iso9660& disc) {
  // Lives to the end of the process: the presenter may read it to the last
  // frame. A later machine of the process (tests) starts from a fresh one,
  // since nothing of the earlier machine's reads it any more.
  static std::optional<Minimap> minimap;
  minimap.emplace(disc);
  activeMinimap = &*minimap;
}
