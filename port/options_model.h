#pragma once
// The options and controls window apart from any system's controls: its
// controls and texts in both languages, the rows of the controls list, the
// window sizes offered, what every check box, list and button does to the
// settings and the game window, and the rebinding of an action to a key, a
// mouse button or a controller button. The views (platform/dialog.h) draw it
// and hand it their events.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "platform/dialog.h"
#include "port/control_names.h"

struct Settings;

// A text in Portuguese and in English, UTF-8.
struct UiText {
  std::string_view pt;
  std::string_view en;
  std::string_view in(bool english) const { return english ? en : pt; }
};

// The action shown on each row of the controls list: attack, sprint, jump and
// the other face and shoulder buttons first, then the stick directions, then
// select, start, the D-pad and last R3.
inline constexpr std::array<int, kActionCount> listRowActions = {15, 1,  14, 13, 12, 11, 9,  8,  10, 16, 17, 18,
                                                                 19, 20, 21, 22, 23, 0,  3,  4,  5,  6,  7,  2};

inline constexpr std::array<platform::Size, 13> windowSizePresets = {{
    {960, 720},   {1280, 720},  {1366, 768},  {1440, 1080}, {1600, 900},  {1920, 1080}, {2048, 1080},
    {2560, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160}, {5120, 1440}, {5120, 2880},
}};

// The sizes the size list offers: the presets whose framed window fits the
// work area, and before them the current size when it is not one of them.
std::vector<platform::Size> windowSizeChoices(const platform::Rect& workArea, platform::Size frame,
                                              platform::Size current);

// The name of a key in the Keyboard column.
std::string keyDisplayName(int code, bool english);

// Control ids, as the Windows view numbers its child windows.
namespace options_id {
inline constexpr int kList = 100;
inline constexpr int kClear = 101;
inline constexpr int kRestore = 102;
inline constexpr int kClose = 103;
inline constexpr int kHint = 104;
inline constexpr int kTabs = 105;
inline constexpr int kFullScreen = 200;  // check boxes 200 to 209
inline constexpr int kWide = 201;
inline constexpr int kTextureFiltering = 202;
inline constexpr int kShowFps = 203;
inline constexpr int kMinimap = 204;
inline constexpr int kFastLoading = 205;
inline constexpr int kSprint = 206;
inline constexpr int kAttackTurn = 207;
inline constexpr int kMouseCamera = 208;
inline constexpr int kInvertVertical = 209;
inline constexpr int kResolution = 210;
inline constexpr int kResolutionLabel = 211;
inline constexpr int kSavedNote = 212;
inline constexpr int kWindowSize = 213;
inline constexpr int kSensitivity = 214;
inline constexpr int kLanguage = 215;
}  // namespace options_id

inline constexpr int kControlsTab = 0;
inline constexpr int kOptionsTab = 1;

class OptionsModel final : public platform::DialogModel {
public:
  // What the window does to the game window it belongs to.
  class GameWindowSide {
  public:
    virtual ~GameWindowSide() = default;
    virtual bool fullScreen() = 0;
    virtual void setFullScreen() = 0;  // a toggle; saves
    virtual void updateWindowTitle() = 0;
    virtual void applyWindowSize(int width, int height) = 0;  // stores, saves and applies
    virtual void invalidate() = 0;
    virtual platform::Rect workArea() = 0;
    virtual platform::Size frameSize() = 0;
  };

  // The texts follow settings.language as it is now; startTab is the tab shown first.
  OptionsModel(Settings& settings, GameWindowSide& game, std::function<u16()> readPadButtons, int startTab);

  // platform::DialogModel.
  std::string caption() const override;
  platform::Size clientSize() const override { return {680, 604}; }
  const std::vector<platform::DialogControl>& controls() const override { return controls_; }
  int tab() const override { return tab_; }
  int rowCount() const override { return kActionCount; }
  std::vector<std::string> row(int index) const override;
  std::string text(int id) const override;
  bool checked(int id) const override;
  int selection(int id) const override;
  bool waiting() const override { return capturing; }
  bool closed() const override { return closed_; }
  bool reopens() const override { return reopen; }
  void tabSelected(int tab) override;
  void checkBoxClicked(int id, bool ticked) override { onOptionCheck(id, ticked); }
  void itemChosen(int id, int index) override;
  void buttonClicked(int id, int selectedRow) override;
  void listActivated(int selectedRow, bool click, const platform::KeysDown& keys) override;
  void tick(const platform::KeysDown& keys, bool overList) override { pollRebind(keys, overList); }
  void closeRequested() override;

  // The rebinding steps: a wait begins on the selected row; each tick binds
  // the first key, mouse button over the list or controller button newly
  // pressed; the end saves and names another action with the same binding.
  void startRebind(int row, const platform::KeysDown& keys);
  void pollRebind(const platform::KeysDown& keys, bool overList);
  void finishRebind(bool keyboard);
  void onOptionCheck(int id, bool ticked);

  const std::vector<platform::Size>& sizeChoices() const { return sizeChoices_; }
  std::string_view hint() const { return hint_; }
  bool english() const { return english_; }
  bool reopen = false;  // the language changed: open again on the Options tab

  // The wait's state, as the rebinding steps leave it.
  bool capturing = false;
  int captureAction = -1;
  platform::KeysDown keySnapshot{};  // held when the wait began, cleared as released
  bool skipNextClick = false;        // the left click just bound starts no new wait
  u16 padSnapshot = 0;

private:
  void buildControls();
  void endWait(std::string text);
  std::string quoted(UiText prefix, int action, UiText suffix) const;
  void bindKey(int code);
  void saved();  // save, then tell the running machine

  Settings& settings_;
  GameWindowSide& game_;
  std::function<u16()> readPadButtons_;
  bool english_;
  int tab_;
  bool closed_ = false;
  std::string hint_;
  std::vector<platform::Size> sizeChoices_;
  std::vector<platform::DialogControl> controls_;
};
