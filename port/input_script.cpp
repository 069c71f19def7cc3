#include "port/input_script.h"

#include <array>
#include <charconv>

#include "common/format.h"

namespace {

struct ScriptName {
  std::string_view name;
  u16 button;
  u8 direction;
};

constexpr std::array<ScriptName, 24> kScriptNames{{
    {"select", 0x0001, 0}, {"l3", 0x0002, 0},       {"r3", 0x0004, 0},      {"start", 0x0008, 0},
    {"up", 0x0010, 0},     {"right", 0x0020, 0},    {"down", 0x0040, 0},    {"left", 0x0080, 0},
    {"l2", 0x0100, 0},     {"r2", 0x0200, 0},       {"l1", 0x0400, 0},      {"r1", 0x0800, 0},
    {"triangle", 0x1000, 0}, {"circle", 0x2000, 0}, {"cross", 0x4000, 0},   {"square", 0x8000, 0},
    {"lup", 0, 0x01},      {"ldown", 0, 0x02},      {"lleft", 0, 0x04},     {"lright", 0, 0x08},
    {"rup", 0, 0x10},      {"rdown", 0, 0x20},      {"rleft", 0, 0x40},     {"rright", 0, 0x80},
}};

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
    if (dash != std::string_view::npos && colon != std::string_view::npos) {
      InputScriptItem parsed;
      const std::string_view firstText = item.substr(0, dash);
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
