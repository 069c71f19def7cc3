#include "port/settings.h"

#include "platform/system.h"

namespace {

// Keyboard per action: Tab, Shift, none, Enter, the arrows for the D-pad, 1, 2,
// Q, F, E, the mouse buttons for circle and square, WASD and IJKL for the sticks.
constexpr std::array<u8, kActionCount> kDefaultKeyboardKeys = {
    vk::kTab, vk::kShift, 0,   vk::kEnter, vk::kUp, vk::kRight,       vk::kDown,  vk::kLeft,
    '1',      '2',        'Q', 'F',        'E',     vk::kRightButton, vk::kSpace, vk::kLeftButton,
    'W',      'S',        'A', 'D',        'I',     'K',              'J',        'L',
};

constexpr std::array<u16, kButtonActionCount> kDefaultPadButtonMasks = {
    pad_button::kBack,        pad_button::kLeftThumb,    pad_button::kRightThumb,   pad_button::kStart,
    pad_button::kUp,          pad_button::kRight,        pad_button::kDown,         pad_button::kLeft,
    pad_button::kLeftTrigger, pad_button::kRightTrigger, pad_button::kLeftShoulder, pad_button::kRightShoulder,
    pad_button::kY,           pad_button::kB,            pad_button::kA,            pad_button::kX,
};

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

Settings::Settings()
    : keyboardKeys(kDefaultKeyboardKeys),
      padButtonMasks(kDefaultPadButtonMasks),
      // Portuguese of Brazil or of Portugal gives Portuguese; any other language English.
      language(platform::uiLanguage() == "pt" ? "pt" : "en") {}

Settings& settings() {
  static Settings instance;  // thread-safe one-time construction
  return instance;
}

bool uiIsEnglish() { return settings().language == "en"; }

bool isWideScreen() {
  // A toggle may reach the graphics threads a frame late; nothing else hangs on it.
  return settings().wide.load(std::memory_order_relaxed);
}

std::string_view trimText(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

std::function<void()> settingsChanged;

void setSettingsChangedCallback(std::function<void()> callback) { settingsChanged = std::move(callback); }
