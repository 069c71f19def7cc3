/*
 * Parses the --input text into items. Commas split items; the part before the colon gives an
 * inclusive frame range, and the part after it names buttons and stick directions joined by "+".
 * Each name is looked up in kScriptNames and ORed into the item's masks. Only a bad frame number
 * fails the whole script.
 */
#include "port/input_script.h"

#include <array>
#include <charconv>

#include "common/format.h"
#include "common/input_state.h"
#include "port/pad_mask.h"

namespace {

struct ScriptName {
  std::string_view name;
  u16 button;
  u8 direction;
};

// Button names carry a PadState bit and no direction, and stick names a direction bit and no
// button, so both masks are ORed without a case split.
constexpr std::array<ScriptName, 24> kScriptNames{{
    {"select", PadState::kSelect, 0},
    {"l3", PadState::kL3, 0},
    {"r3", PadState::kR3, 0},
    {"start", PadState::kStart, 0},
    {"up", PadState::kUp, 0},
    {"right", PadState::kRight, 0},
    {"down", PadState::kDown, 0},
    {"left", PadState::kLeft, 0},
    {"l2", PadState::kL2, 0},
    {"r2", PadState::kR2, 0},
    {"l1", PadState::kL1, 0},
    {"r1", PadState::kR1, 0},
    {"triangle", PadState::kTriangle, 0},
    {"circle", PadState::kCircle, 0},
    {"cross", PadState::kCross, 0},
    {"square", PadState::kSquare, 0},
    {"lup", 0, stick_direction::kLeftUp},
    {"ldown", 0, stick_direction::kLeftDown},
    {"lleft", 0, stick_direction::kLeftLeft},
    {"lright", 0, stick_direction::kLeftRight},
    {"rup", 0, stick_direction::kRightUp},
    {"rdown", 0, stick_direction::kRightDown},
    {"rleft", 0, stick_direction::kRightLeft},
    {"rright", 0, stick_direction::kRightRight},
}};

// The whole text must be the number: "12x" stops early and fails, as do an empty text and a value
// over 64 bits.
bool parseFrame(std::string_view text, u64& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parseInputScript(std::string_view script, std::vector<InputScriptItem>& items, std::string& error) {
  items.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = script.find(',', start);
    const std::string_view item = script.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t dash = item.find('-');
    const size_t colon = item.find(':');
    // An item missing a dash or a colon is skipped without an error, so an empty script or a
    // trailing comma gives no item.
    if (dash != std::string_view::npos && colon != std::string_view::npos) {
      InputScriptItem parsed;
      const std::string_view firstText = item.substr(0, dash);
      // A dash after the colon leaves the last frame empty, so such an item fails as a bad range.
      const std::string_view lastText = dash < colon ? item.substr(dash + 1, colon - dash - 1) : std::string_view{};
      if (!parseFrame(firstText, parsed.first) || !parseFrame(lastText, parsed.last)) {
        error = text::format("bad frame range in --input item \"{}\"", item);
        return false;
      }
      std::string_view names = item.substr(colon + 1);
      for (;;) {
        const size_t plus = names.find('+');
        const std::string_view name = names.substr(0, plus);
        for (const ScriptName& known : kScriptNames) {
          // A name not in the table adds nothing, and a repeated name changes nothing.
          if (known.name == name) {
            parsed.buttons |= known.button;
            parsed.directions |= known.direction;
          }
        }
        if (plus == std::string_view::npos) break;
        names.remove_prefix(plus + 1);
      }
      items.push_back(parsed);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}
