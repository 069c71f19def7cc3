#pragma once
// Everything the player can choose, kept in the settings file "velmire.ini".
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/types.h"
#include "port/control_names.h"

struct Settings {
  std::array<u8, kActionCount> keyboardKeys;           // virtual-key code per action, 0 = none
  std::array<u16, kButtonActionCount> padButtonMasks;  // controller mask per button action, 0 = none
  std::string iso;                                     // disc image path, UTF-8; empty = search
  bool fullScreen = false;
  int windowWidth = 960;  // client size of the framed window
  int windowHeight = 720;
  // 16:9 picture. The graphics threads read it while the main thread toggles it.
  std::atomic<bool> wide = false;
  int resolution = 1;  // drawing scale 1 to 4
  // The frame-rate counter; read by the graphics threads like wide.
  std::atomic<bool> showFps = true;
  bool minimap = true;
  bool textureFiltering = true;
  bool fastLoading = true;
  bool sprint = true;
  bool attackTurn = true;
  bool mouseCamera = true;
  int mouseSensitivity = 5;  // 1 to 10
  bool invertVertical = false;
  std::string language;           // "pt" or "en"
  std::filesystem::path iniPath;  // where save writes, set by load; empty = nowhere (not in the file)

  // The defaults; the language follows the user's interface language.
  Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Sets iniPath and reads the file when it can be opened. Missing keys and
  // values that are not accepted leave the fields as they are.
  void load(const std::filesystem::path& path);

  // Rewrites the whole file at iniPath (nothing when iniPath is empty). The new
  // text goes to a temporary file that replaces the old one only once written,
  // so a crash or a full disk leaves the previous file whole. A file that cannot
  // be written is not reported.
  void save() const;

  // The whole file as save writes it: UTF-8 without byte-order mark, CR LF lines.
  std::string fileText() const;
};

// The one process-wide instance, created with the defaults on first use.
Settings& settings();

// The options window and the title are in English.
bool uiIsEnglish();

// The picture is 16:9 (else 4:3); safe to call from the graphics threads.
bool isWideScreen();

// The text without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string_view trimText(std::string_view text);

// Called by the options window after it saved a change that the running machine
// must follow; empty until the program entry installs one.
extern std::function<void()> settingsChanged;

// Installs settingsChanged. Main thread, during start-up.
void setSettingsChangedCallback(std::function<void()> callback);
