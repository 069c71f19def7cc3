// The area's mesh: each room's model with the parts its doors coloured and
// its switches and doors did not hide, placed in map units.
#include <algorithm>
#include <span>
#include <vector>

#include "extras/game_memory.h"
#include "extras/minimap.h"

namespace {

// Room kinds with a colour of their own; every other room is blue.
constexpr u32 kRedRoomKind = 1168;
constexpr u32 kGreenRoomKind = 1169;
constexpr u32 kRed = 0xFF0000FF;
constexpr u32 kGreen = 0xFF00FF00;
constexpr u32 kBlue = 0xFFFF0000;
constexpr u32 kWhite = 0xFFFFFFFF;  // the side and mark parts of a flagged door
constexpr u32 kGrey = 0xFF808080;   // the parts of a door only revealed

constexpr u32 roomColour(u32 kind) {
  return kind == kRedRoomKind ? kRed : kind == kGreenRoomKind ? kGreen : kBlue;
}

// What the doors and switches of one room did to its parts, by part id.
class RoomParts {
public:
  explicit RoomParts(std::span<const s16> parents)
      : parents_(parents), colour_(parents.size()), hidden_(parents.size()), marked_(parents.size()) {}

  void paint(s32 part, u32 colour) {
    spread(part, [&](size_t i) { colour_[i] = colour; });
  }
  // Never undone within a build.
  void hide(s32 part) {
    spread(part, [&](size_t i) { hidden_[i] = 1; });
  }
  bool drawn(u32 id, u32& colour) const {
    if (id >= parents_.size() || hidden_[id] != 0 || colour_[id] == 0) return false;
    colour = colour_[id];
    return true;
  }

private:
  // One pass over the ids in order reaches the part and every part whose
  // parent it reached before: a descendant listed before its ancestor (a
  // child before its parent too) is left out.
  template <typename Apply>
  void spread(s32 part, Apply apply) {
    if (part < 0 || size_t(part) >= parents_.size()) return;
    std::fill(marked_.begin(), marked_.end(), 0);
    for (size_t i = 0; i < parents_.size(); ++i) {
      const s32 parent = parents_[i];
      const bool reached =
          i == size_t(part) || (parent >= 0 && size_t(parent) < parents_.size() && marked_[size_t(parent)] != 0);
      if (!reached) continue;
      marked_[i] = 1;
      apply(i);
    }
  }

  std::span<const s16> parents_;
  std::vector<u32> colour_;  // 0: not coloured
  std::vector<u8> hidden_;
  std::vector<u8> marked_;  // scratch of spread
};

}  // namespace

void Minimap::buildMesh(s32 area, s32 group, u32 list, s32 count, bool revealed,
                        std::vector<MinimapVertex>& out) const {
  const bool globalBit = globalSwitch();
  for (s32 i = 0; i < count; ++i) {
    const RoomRecord room = RoomRecord::read(memory, list + RoomRecord::kSize * u32(i));
    const auto model = models.find(room.modelKey);
    if (model == models.end()) continue;
    RoomParts parts(model->second.parents);

    for (s32 k = 0; k < room.switchCount; ++k) {
      const SwitchRecord s = SwitchRecord::read(memory, room.switches + SwitchRecord::kSize * u32(k));
      if (s.enable != 0) continue;
      const bool source = s.source == SwitchRecord::kSourceRoomFlag ? roomFlag(area, room.number) : globalBit;
      if (s.value == (source ? 0 : 1)) parts.hide(s.part);
    }

    const u32 colour = roomColour(roomKind(area, room.number));
    for (s32 d = 0; d < room.doorCount; ++d) {
      const u32 address = room.doors + DoorRecord::kSize * u32(d);
      const DoorRecord door = DoorRecord::read(memory, address);
      const bool flagged = doorFlag(address);
      const bool shown = doorRevealed(address, area, room.number, revealed);
      if (flagged) {
        parts.paint(door.roomPart, colour);
        parts.paint(door.sidePart1, kWhite);
        parts.paint(door.sidePart2, kWhite);
        parts.paint(door.markPart, kWhite);
      } else if (shown) {
        parts.paint(door.roomPart, kGrey);
        parts.paint(door.sidePart1, kGrey);
        parts.paint(door.sidePart2, kGrey);
      }
      if (door.groupPart >= 0 && !(door.group == group && (flagged || shown))) parts.hide(door.groupPart);
      if (door.markPart >= 0 && shown) parts.hide(door.markPart);
    }

    const RoomPlacement place = placement(room);
    for (const RoomModelPart& part : model->second.parts) {
      u32 partColour = 0;
      if (!parts.drawn(part.id, partColour)) continue;
      for (const RoomModelPart::Point& p : part.triangles) out.push_back({place.place(p.x, p.y), partColour});
    }
  }
}
