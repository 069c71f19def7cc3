// The options and controls window's Win32 view under Wine, read back through
// the system from a second thread while the view's modal loop runs: ids,
// texts and places of the controls, the list's 24 rows, the lists' items, a
// check box clicked with BM_CLICK and a key bound with keybd_event, with the
// settings file following; the game window disabled until the last close.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/window.h"
#include "port/options_model.h"
#include "port/settings.h"

using platform::Rect;
using platform::Size;

namespace {

namespace id = options_id;

// A game side that does nothing and reports a fixed state: never full screen, a 1920 x 1040 work
// area and a 16 x 39 frame.
class FakeGame final : public OptionsModel::GameWindowSide {
public:
  bool fullScreen() override { return false; }
  void setFullScreen() override {}
  void updateWindowTitle() override {}
  void applyWindowSize(int, int) override {}
  void invalidate() override {}
  Rect workArea() override { return {0, 0, 1920, 1040}; }
  Size frameSize() override { return {16, 39}; }
};

// Reads up to 511 characters; GetWindowTextW cuts longer text.
std::wstring textOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, int(std::size(text)));
  return text;
}

// A control's rectangle in the dialog's client coordinates.
Rect clientRect(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // The RECT is two POINTs, left-top and right-bottom, mapped from screen coordinates (null
  // source) into the dialog's client area.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right, r.bottom};
}

std::wstring cell(HWND list, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = int(std::size(text));
  // iSubItem picks the column, and wParam carries the row.
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::wstring wide(const std::string& utf8) {
  // The first call measures the UTF-16 length and the second writes into a string of that size;
  // the model's texts are UTF-8.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string fileText(const std::filesystem::path& path) {
  // Binary mode keeps "\r\n" as written, which the settings checks search for.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <typename Probe>
bool within(int ms, Probe probe) {
  // Probes every 20 ms and once more after the time is up, so within(1000, ...) probes at most 51
  // times.
  for (int waited = 0; waited < ms; waited += 20) {
    if (probe()) return true;
    Sleep(20);
  }
  return probe();
}

std::unique_ptr<platform::Window> shownWindow() {
  std::string error;
  // The owner window for the dialog, 960 x 720, is shown so that the dialog can disable and enable
  // it.
  auto window = platform::createWindow({.title = "velmire test", .client = {960, 720}, .iconPath = "missing.ico"}, error);
  EXPECT_NE(window, nullptr) << error;
  if (window != nullptr) window->show();
  return window;
}

// A folder of this process in the system's temporary folder, removed at the end.
struct Folder {
  // The process id in the name keeps apart the folders of test processes running side by side.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               (L"velmire-options-" + std::to_wstring(GetCurrentProcessId()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    // Removal errors are ignored, so a folder still in use does not make the destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

struct Rig {
  Folder dir;
  Settings settings;
  FakeGame game;
  std::unique_ptr<OptionsModel> model;
  // Created after the other members, in declaration order; if it is null, run fails at its first
  // assertion.
  std::unique_ptr<platform::Window> owner = shownWindow();

  // The model is made only after iniPath and language are set, and it starts on kControlsTab.
  Rig() {
    settings.iniPath = dir.path / "velmire.ini";
    settings.language = "en";
    model = std::make_unique<OptionsModel>(settings, game, [] { return u16{0}; }, kControlsTab);
  }

  // Runs the view on this thread while `check` reads it from another, then closes it.
  void run(const std::function<void(HWND)>& check) {
    // runDialog blocks in the modal loop until the dialog closes. The checks therefore run on a
    // second thread, which ends each run by posting WM_CLOSE.
    ASSERT_NE(owner, nullptr);
    std::thread checker([&] {
      HWND dialog = nullptr;
      // Found once its last control exists.
      within(5000, [&] {
        dialog = FindWindowW(L"velmire-controls", nullptr);
        return dialog != nullptr && GetDlgItem(dialog, id::kSavedNote) != nullptr;
      });
      EXPECT_NE(dialog, nullptr);
      if (dialog == nullptr) return;
      check(dialog);
      // Posted rather than sent, so the checker thread does not wait on the dialog's thread.
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    std::string error;
    const bool ran = owner->runDialog(*model, error);
    // Joined only after runDialog returns, so every EXPECT in the check has run before the model
    // is tested.
    checker.join();
    EXPECT_TRUE(ran) << error;
    EXPECT_TRUE(model->closed());
  }
};

TEST(OptionsWindowView, ControlsAsTheTableSays) {
  Rig r;
  r.run([&](HWND dialog) {
    EXPECT_EQ(textOf(dialog), L"Options and controls");
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right - client.left, 680);
    EXPECT_EQ(client.bottom - client.top, 604);
    struct Expected {
      int id;
      Rect rect;
      const wchar_t* text;
      bool visible;  // on the Controls tab
    };
    auto at = [](int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; };
    // Each control has its rectangle from x, y, width and height, its text, and whether it shows
    // on the Controls tab. The Options tab's controls exist but are hidden.
    for (const Expected& e : std::vector<Expected>{
             {id::kTabs, at(6, 6, 668, 548), L"", true},
             {id::kList, at(16, 40, 648, 456), L"", true},
             {id::kHint, at(16, 506, 648, 40),
              L"Click the action to change and press the key or the controller button.", true},
             {id::kClear, at(12, 562, 120, 30), L"Clear action", true},
             {id::kRestore, at(138, 562, 140, 30), L"Restore defaults", true},
             {id::kClose, at(578, 562, 90, 30), L"Close", true},
             {id::kFullScreen, at(40, 78, 600, 24), L"Full screen (also Alt+Enter or F11)", false},
             {id::kInvertVertical, at(40, 490, 600, 24), L"Invert vertical (mouse forward looks down)", false},
             {id::kResolutionLabel, at(40, 220, 300, 22), L"Drawing resolution (applies when the game starts):", false},
             {id::kSavedNote, at(28, 528, 600, 22), L"Changes are saved at once, in velmire.ini.", false},
         }) {
      HWND control = GetDlgItem(dialog, e.id);
      ASSERT_NE(control, nullptr) << e.id;
      EXPECT_EQ(clientRect(dialog, control), e.rect) << e.id;
      // The tab control and the list view are skipped for text; the table gives them empty text.
      if (e.id != id::kTabs && e.id != id::kList) {
        EXPECT_EQ(textOf(control), e.text) << e.id;
      }
      EXPECT_EQ(IsWindowVisible(control) != 0, e.visible) << e.id;
    }
    // Drop-down lists: the closed box at its place, the items.
    for (const auto& [listId, x, y, width, count] : std::vector<std::tuple<int, int, int, int, size_t>>{
             {id::kLanguage, 468, 48, 160, 2},
             {id::kWindowSize, 344, 182, 220, r.model->sizeChoices().size()},
             {id::kResolution, 344, 216, 220, 4},
             {id::kSensitivity, 344, 456, 220, 10}}) {
      // Only the closed box's left, top and width are compared, along with the item count.
      HWND combo = GetDlgItem(dialog, listId);
      ASSERT_NE(combo, nullptr) << listId;
      const Rect rect = clientRect(dialog, combo);
      EXPECT_EQ(rect.left, x);
      EXPECT_EQ(rect.top, y);
      EXPECT_EQ(rect.width(), width);
      EXPECT_EQ(size_t(SendMessageW(combo, CB_GETCOUNT, 0, 0)), count) << listId;
      // The selected item must be the one the model reports for that list.
      EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), r.model->selection(listId)) << listId;
    }
    // The 24 rows, four columns each.
    HWND list = GetDlgItem(dialog, id::kList);
    // One row per action, kActionCount in all.
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), kActionCount);
    for (int row = 0; row < kActionCount; ++row) {
      const std::vector<std::string> texts = r.model->row(row);
      // Every cell must match the model's UTF-8 text after widening.
      for (int column = 0; column < 4; ++column) EXPECT_EQ(cell(list, row, column), wide(texts[size_t(column)]));
    }
    EXPECT_EQ(cell(list, 0, 0), L"Attack");
    EXPECT_EQ(cell(list, 0, 1), L"Left click");
    EXPECT_EQ(cell(list, 9, 2), L"(stick)");
  });
}

TEST(OptionsWindowView, ACheckBoxClickIsSavedAtOnce) {
  Rig r;
  r.run([&](HWND dialog) {
    HWND box = GetDlgItem(dialog, id::kTextureFiltering);
    // The box starts checked; BM_CLICK clicks it as a user would, which toggles it and runs the
    // dialog's handler.
    ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The file already holds the new value when the click returns, with no close in between.
    EXPECT_NE(fileText(r.settings.iniPath).find("filtro_textura=0\r\n"), std::string::npos);
  });
}

TEST(OptionsWindowView, AKeyPressedWhileWaitingIsBound) {
  Rig r;
  r.run([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, id::kList);
    // Row 2 (Jump / Confirm) selected, then Enter in the list: NM_RETURN.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selects and focuses row 2 as a click would.
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    NMHDR notify{list, UINT_PTR(id::kList), UINT(NM_RETURN)};
    // Sent by hand to the dialog, this is the notification the list sends on Enter; the hint then
    // asks for a key for "Jump / Confirm".
    SendMessageW(dialog, WM_NOTIFY, id::kList, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(textOf(GetDlgItem(dialog, id::kHint)),
              L"Press the key or the controller button, or click here in the list with a mouse button, for \"Jump / "
              L"Confirm\" (Esc cancels).");
    // Brought to the foreground so that keybd_event's key reaches the dialog's thread.
    SetForegroundWindow(dialog);
    keybd_event('G', 0, 0, 0);
    // Wine's asynchronous key state follows keybd_event.
    EXPECT_TRUE(within(1000, [] { return (GetAsyncKeyState('G') & 0x8000) != 0; }));
    // The hint changes to "Done." once the key has been taken.
    EXPECT_TRUE(within(1000, [&] { return textOf(GetDlgItem(dialog, id::kHint)) == L"Done."; }));
    // Released so that the key does not stay down.
    keybd_event('G', 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(cell(list, 2, 1), L"G");
    // The binding shows at once in the list's second column and in the file.
    EXPECT_NE(fileText(r.settings.iniPath).find("x=G\r\n"), std::string::npos);
  });
}

// A new language closes the window to open it again: the game window stays
// disabled in between, and only a close that opens nothing enables it.
TEST(OptionsWindowView, TheGameWindowStaysDisabledUntilTheLastClose) {
  Rig r;
  // The owner window, found by its title.
  HWND game = FindWindowW(nullptr, L"velmire test");
  ASSERT_NE(game, nullptr);
  r.run([&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(game));
    HWND language = GetDlgItem(dialog, id::kLanguage);
    SendMessageW(language, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL on its own sends no CBN_SELCHANGE, so the notification is sent by hand as if
    // the user had picked item 0.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id::kLanguage, CBN_SELCHANGE), reinterpret_cast<LPARAM>(language));
  });
  // Closing for a new language marks the model to reopen, and the game window stays disabled.
  EXPECT_TRUE(r.model->reopens());
  EXPECT_FALSE(IsWindowEnabled(game));
  // A new model on the same settings, now starting on the Options tab, stands for the reopened
  // window.
  r.model = std::make_unique<OptionsModel>(r.settings, r.game, [] { return u16{0}; }, kOptionsTab);
  r.run([&](HWND dialog) {
    // The title is now in the language just picked.
    EXPECT_EQ(textOf(dialog), L"Op\u00E7\u00F5es e controles");
    EXPECT_FALSE(IsWindowEnabled(game));
  });
  // This close opens nothing, so the game window is enabled again.
  EXPECT_FALSE(r.model->reopens());
  EXPECT_TRUE(IsWindowEnabled(game));
}

}  // namespace
