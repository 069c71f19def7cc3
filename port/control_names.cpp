/*
 * Converts between key codes and their settings-file names, and between controller button masks
 * and their names. keyName builds the names of digits, letters, function and numpad keys from the
 * code and looks up every other key in keyNames. keyCodeFromName reverses it by trying codes
 * through keyName, so a name it writes always reads back.
 */
#include "port/control_names.h"

#include <algorithm>

#include "common/format.h"

namespace {

// The name search stops here; a code above it is never found and would not fit the u8 result.
constexpr int kHighestKeyCode = 255;

bool isAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only a to z change, so "q" gives the code of 'Q', the same character keyName gives for that
// letter code.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string keyName(int code) {
  if ((code >= vk::kDigit0 && code <= vk::kDigit9) || (code >= vk::kLetterA && code <= vk::kLetterZ))
    return std::string(1, static_cast<char>(code));
  // Example: the code kF1 + 2 gives "F3".
  if (code >= vk::kF1 && code <= vk::kF24) return text::format("F{}", code - vk::kF1 + 1);
  if (code >= vk::kNumpad0 && code <= vk::kNumpad9) return text::format("Num{}", code - vk::kNumpad0);
  auto named = std::find_if(keyNames.begin(), keyNames.end(), [code](const KeyName& k) { return k.code == code; });
  if (named != keyNames.end()) return std::string(named->name);
  // Code 0 only gets here when no keyNames entry has code 0, and it gives the empty name of an
  // unbound key.
  if (code == 0) return {};
  return text::format("Tecla{}", code);
}

u8 keyCodeFromName(std::string_view value) {
  if (value.empty()) return 0;
  // So that "q" binds Q and "1" the 1 key, whatever the case.
  if (value.size() == 1 && isAsciiAlphanumeric(value[0])) return static_cast<u8>(asciiUpper(value[0]));
  // Each try builds a name, up to 255 of them. When two codes share a name, the lower code wins.
  for (int code = 1; code <= kHighestKeyCode; ++code)
    if (keyName(code) == value) return static_cast<u8>(code);
  return 0;
}

std::string_view padButtonName(u16 mask) {
  auto named = std::find_if(padButtonNames.begin(), padButtonNames.end(),
                            [mask](const PadButtonName& b) { return b.mask == mask; });
  // Only a single named bit matches, so 0 or a combined mask such as kA | kB gives an empty name.
  return named != padButtonNames.end() ? named->name : std::string_view{};
}

u16 padButtonMask(std::string_view name) {
  auto named = std::find_if(padButtonNames.begin(), padButtonNames.end(),
                            [name](const PadButtonName& b) { return b.name == name; });
  return named != padButtonNames.end() ? named->mask : u16{0};
}
