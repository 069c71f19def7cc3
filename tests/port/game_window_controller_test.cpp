// The game window's behaviour over a fake system window: hot keys, the mouse
// capture, full screen, the window size, the title and the settings file the
// hot keys rewrite.
#include "port/game_window_controller.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "port/pad_input.h"
#include "port/settings.h"
#include "port/virtual_keys.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

using platform::Rect;
using platform::WindowEvent;
using platform::WindowEventKind;

namespace {

// The function keys are taken as offsets from kF1: F8 is +7 and F11 is +10.
constexpr int kF1 = vk::kF1, kF8 = vk::kF1 + 7, kF9 = vk::kF1 + 8, kF10 = vk::kF1 + 9, kF11 = vk::kF1 + 10;

// A system window that the test moves by hand; it logs what it is asked to do.
class FakeWindow final : public platform::Window {
public:
  // Hands out the queued events one at a time in the order sent, and returns false once none is
  // left, which ends a pump.
  bool nextEvent(WindowEvent& event) override {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
  }
  // Client size is the outer rectangle less the frame: the default 656 x 519 outer with a 16 x 39
  // frame gives 640 x 480; a minimised window reports an empty size.
  platform::Size clientSize() override {
    if (minimised_) return {};
    return {outer.width() - frame.width, outer.height() - frame.height};
  }
  Rect outerRect() override { return outer; }
  Rect monitorRect() override { return monitor; }
  Rect workArea() override { return work; }
  platform::Size frameSize() override { return frame; }
  bool fullScreen() override { return full; }
  bool minimised() override { return minimised_; }
  bool maximised() override { return maximised_; }
  bool foreground() override { return front; }
  bool cursorInClient() override { return cursorInside; }
  void setTitle(const std::string& utf8) override { title = utf8; }
  void show() override { log.push_back("show"); }
  // Like a restored window, a placed one is neither maximised nor minimised.
  void place(const Rect& r) override {
    log.push_back("place");
    outer = r;
    maximised_ = minimised_ = false;
  }
  // With monitorKnown false it fails without logging or changing anything, so the tests can check
  // the controller stays framed.
  bool enterFullScreen() override {
    if (!monitorKnown) return false;
    log.push_back("full");
    full = true;
    outer = monitor;
    return true;
  }
  // Leaving full screen puts the outer rectangle back from the placement the controller kept.
  void leaveFullScreen(const platform::Placement& p) override {
    log.push_back("framed");
    full = false;
    outer = p.outer;
  }
  void confineCursor(bool on) override {
    log.push_back(on ? "confine" : "free");
    confined = on;
  }
  void invalidate() override { ++invalidations; }
  // Keeps only the picture's rectangle and the counts of bars and boxes, enough for the layout
  // checks.
  void present(const platform::PictureDraw& d) override {
    presented = d.picture;
    presentedBars = d.bars.size();
    presentedBoxes = d.boxes.size();
  }
  // Writes through the Rig's flag, so the destruction is still seen after the controller has let
  // go of the window.
  void destroy() override { *destroyed = true; }

  std::deque<WindowEvent> events;
  Rect outer{0, 0, 656, 519};
  Rect monitor{0, 0, 1920, 1080};
  Rect work{0, 0, 1920, 1040};
  platform::Size frame{16, 39};
  bool full = false, minimised_ = false, maximised_ = false, front = false, cursorInside = false;
  bool monitorKnown = true, confined = false;
  int invalidations = 0;
  std::string title;
  std::vector<std::string> log;
  Rect presented;
  size_t presentedBars = 0, presentedBoxes = 0;
  // Left unset by the window itself; the Rig points it at its own flag before handing the window
  // over.
  bool* destroyed;
};

// system marks a key pressed with Alt, as the Alt+Enter and Alt+F4 tests use it.
WindowEvent keyDown(int key, bool repeat = false, bool system = false) {
  return {.kind = WindowEventKind::kKeyDown, .key = key, .repeat = repeat, .system = system};
}
WindowEvent keyUp(int key) { return {.kind = WindowEventKind::kKeyUp, .key = key}; }
// The mouse button's code travels in the key field, with down telling press from release.
WindowEvent click(int button, bool down) { return {.kind = WindowEventKind::kMouseButton, .key = button, .down = down}; }
WindowEvent event(WindowEventKind kind) { return {.kind = kind}; }

struct Rig {
  testing_support::TempDir dir;
  Settings settings;
  // The controller reader always returns false, so only the keyboard and mouse feed the pad.
  PadInput input{settings, [](platform::ControllerState&) { return false; }};
  bool destroyed = false;
  // Taken before ownership moves into the controller; it stays valid as long as the controller
  // keeps the window.
  FakeWindow* fake;
  std::unique_ptr<GameWindowController> window;

  Rig() {
    // Settings are saved into the temporary folder, never beside the program.
    settings.iniPath = dir / "velmire.ini";
    // English, so the title checks below have known text.
    settings.language = "en";
    auto w = std::make_unique<FakeWindow>();
    w->destroyed = &destroyed;
    fake = w.get();
    // The frame rate text the title gets is fixed, so titles compare exactly.
    window = std::make_unique<GameWindowController>(std::move(w), input, settings, [] { return std::string("60/60"); });
  }
  // Each event is pumped as soon as it is queued, so the test can check its effect before sending
  // the next.
  void send(const WindowEvent& e) {
    fake->events.push_back(e);
    window->pumpMessages();
  }
  // A binding for the key, so that its state shows in the keyboard pad too.
  u8 key(int code) const { return input.keyStates[size_t(code)]; }
  // Values of settings files as Python's configparser reads them, one line
  // each: (file, section, key) in order.
  std::string ini(const std::vector<std::array<std::string, 3>>& reads) const {
    // One script prints one line per read, so a single run of the interpreter answers every read
    // in order.
    std::string script = "import configparser\n";
    for (const auto& [file, section, key] : reads) {
      script += "c = configparser.ConfigParser(); c.read(r'" + file + "', encoding='utf-8'); print(c['" + section +
                "']['" + key + "'])\n";
    }
    const std::filesystem::path path = dir / "read.py";
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // it runs.
    std::ofstream(path) << script;
    return testing_support::commandOutput(std::string(VELMIRE_PYTHON) + " " + path.string());
  }
};

}  // namespace

TEST(GameWindowController, HeldF9TogglesOnce) {
  Rig r;
  r.settings.showFps = true;
  // The first press toggles; the five repeats do not, and the window is invalidated only once.
  r.send(keyDown(kF9));
  for (int i = 0; i < 5; ++i) r.send(keyDown(kF9, true));
  EXPECT_FALSE(r.settings.showFps);
  EXPECT_EQ(r.fake->invalidations, 1);
  r.send(keyUp(kF9));
  // After a release a new press toggles again.
  r.send(keyDown(kF9));
  EXPECT_TRUE(r.settings.showFps);
}

TEST(GameWindowController, HotKeysNeverReachTheKeyStates) {
  Rig r;
  // Bound to actions: a binding to a hot key never fires in the window.
  r.settings.keyboardKeys[0] = static_cast<u8>(kF9);
  for (const int key : {kF1, kF8, kF9, kF10, kF11}) {
    r.send(keyDown(key));
    r.send(keyDown(key, true));
    EXPECT_EQ(r.key(key), 0) << key;
  }
  EXPECT_EQ(r.input.keyboardPad.pad.buttons, 0);
  // F4, even as Alt+F4, only reaches the key states.
  r.send(keyDown(vk::kF1 + 3, false, true));
  EXPECT_EQ(r.key(vk::kF1 + 3), 1);
  EXPECT_FALSE(r.window->gone());
}

TEST(GameWindowController, AltEnterAndF11SwitchFullScreenEnterAloneIsAKey) {
  Rig r;
  // Alt+Enter switches to full screen, stores it, and does not set the Enter key state.
  r.send(keyDown(vk::kEnter, false, true));
  EXPECT_TRUE(r.fake->full);
  EXPECT_TRUE(r.settings.fullScreen);
  EXPECT_EQ(r.key(vk::kEnter), 0);
  r.send(keyDown(vk::kEnter, true, true));  // held: once
  EXPECT_TRUE(r.fake->full);
  r.send(keyDown(kF11));
  EXPECT_FALSE(r.fake->full);
  EXPECT_FALSE(r.settings.fullScreen);
  // Enter without Alt is an ordinary key and leaves full screen alone.
  r.send(keyDown(vk::kEnter));
  EXPECT_EQ(r.key(vk::kEnter), 1);
  EXPECT_FALSE(r.fake->full);
}

TEST(GameWindowController, FullScreenComesBackToTheFramedPlace) {
  Rig r;
  // A framed place away from the default, so coming back to it cannot be mistaken for the default
  // rectangle.
  const Rect framed{100, 100, 756, 619};
  r.fake->outer = framed;
  r.window->setFullScreen();
  EXPECT_EQ(r.fake->outer, r.fake->monitor);
  r.window->setFullScreen();
  EXPECT_EQ(r.fake->outer, framed);
}

TEST(GameWindowController, AMonitorThatCannotBeToldKeepsTheWindowFramed) {
  Rig r;
  // Full screen fails, so neither the setting nor the settings file changes.
  r.fake->monitorKnown = false;
  r.window->setFullScreen();
  EXPECT_FALSE(r.fake->full);
  EXPECT_FALSE(r.settings.fullScreen);
  EXPECT_FALSE(std::filesystem::exists(r.settings.iniPath));
}

TEST(GameWindowController, EscReleasesTheMouseAndPassesOn) {
  Rig r;
  // The first click captures the mouse; Esc then frees the cursor and still reaches the key
  // states.
  r.send(click(vk::kLeftButton, true));
  ASSERT_TRUE(r.window->mouseCaptured);
  r.send(keyDown(vk::kEscape));
  EXPECT_FALSE(r.window->mouseCaptured);
  EXPECT_FALSE(r.fake->confined);
  EXPECT_EQ(r.key(vk::kEscape), 1);
}

TEST(GameWindowController, TheFirstClickCapturesTheNextPresses) {
  Rig r;
  // A leftover delta, which capturing clears.
  r.input.mouseDeltaX = 7;
  r.send(click(vk::kLeftButton, true));
  EXPECT_TRUE(r.window->mouseCaptured);
  EXPECT_TRUE(r.fake->confined);
  // The capturing click itself is not passed on as a key.
  EXPECT_EQ(r.key(vk::kLeftButton), 0);
  EXPECT_EQ(r.input.mouseDeltaX, 0);
  r.send(click(vk::kLeftButton, false));
  // Once captured, the next press is passed on.
  r.send(click(vk::kLeftButton, true));
  EXPECT_EQ(r.key(vk::kLeftButton), 1);
  // Motion counts while captured.
  r.send({.kind = WindowEventKind::kMouseMotion, .dx = 3, .dy = -2});
  EXPECT_EQ(r.input.mouseDeltaX, 3);
  EXPECT_EQ(r.input.mouseDeltaY, -2);
  // Releasing the mouse lets go of its buttons.
  r.send(keyDown(vk::kEscape));
  EXPECT_EQ(r.key(vk::kLeftButton), 0);
}

TEST(GameWindowController, WithTheMouseCameraOffClicksPassAndNothingCaptures) {
  Rig r;
  // With the mouse camera off, clicks are keys, activation with the cursor inside does not
  // capture, and motion is not counted.
  r.settings.mouseCamera = false;
  r.fake->front = r.fake->cursorInside = true;
  r.send(click(vk::kRightButton, true));
  EXPECT_EQ(r.key(vk::kRightButton), 1);
  r.send(event(WindowEventKind::kActivated));
  r.send({.kind = WindowEventKind::kMouseMotion, .dx = 3});
  EXPECT_FALSE(r.window->mouseCaptured);
  EXPECT_EQ(r.input.mouseDeltaX, 0);
  EXPECT_TRUE(std::find(r.fake->log.begin(), r.fake->log.end(), "confine") == r.fake->log.end());
}

TEST(GameWindowController, FocusLossClearsEveryKeyMinimisingReleasesTheMouse) {
  Rig r;
  r.send(click(vk::kLeftButton, true));
  r.send(keyDown('W'));
  r.send(keyDown(vk::kShift));
  // W with Shift moved the keyboard pad's stick off centre before focus is lost.
  ASSERT_NE(r.input.keyboardPad.pad.leftY, PadState::kStickCentre);
  r.send(event(WindowEventKind::kFocusLost));
  EXPECT_EQ(r.key('W'), 0);
  EXPECT_EQ(r.key(vk::kShift), 0);
  EXPECT_EQ(r.input.keyboardPad.pad.leftY, PadState::kStickCentre);
  EXPECT_FALSE(r.window->mouseCaptured);

  // Activated by the keyboard with the cursor inside: captured again.
  r.fake->cursorInside = true;
  // With the cursor inside, activation captures the mouse again.
  r.send(event(WindowEventKind::kActivated));
  EXPECT_TRUE(r.window->mouseCaptured);
  // A resize that leaves the window minimised releases the mouse and frees the cursor.
  r.fake->minimised_ = true;
  r.send(event(WindowEventKind::kResized));
  EXPECT_FALSE(r.window->mouseCaptured);
  EXPECT_FALSE(r.fake->confined);
}

TEST(GameWindowController, AResizeEndedIsStoredUnlessMaximisedOrFullScreen) {
  Rig r;
  // The outer 1016 x 739 less the 16 x 39 frame is stored as 1000 x 700 and written to the file.
  r.fake->outer = {0, 0, 1016, 739};
  r.send(event(WindowEventKind::kSizeMoveEnded));
  EXPECT_EQ(r.settings.windowWidth, 1000);
  EXPECT_EQ(r.settings.windowHeight, 700);
  EXPECT_EQ(r.ini({{r.settings.iniPath.string(), "janela", "tamanho_janela"}}), "1000x700\n");

  // Ends of a maximised or full-screen size change leave the stored 1000 x 700 as it was.
  r.fake->outer = {0, 0, 1216, 839};
  r.fake->maximised_ = true;
  r.send(event(WindowEventKind::kSizeMoveEnded));
  r.fake->maximised_ = false;
  r.fake->full = true;
  r.send(event(WindowEventKind::kSizeMoveEnded));
  EXPECT_EQ(r.settings.windowWidth, 1000);
  EXPECT_EQ(r.settings.windowHeight, 700);
}

TEST(GameWindowController, EachHotKeyRewritesTheSettingsFile) {
  Rig r;
  struct Case {
    int key;
    bool system;
    std::string section, name, before, after;
  };
  const Case cases[] = {
      {kF8, false, "jogo", "minimapa", "1", "0"},
      {kF9, false, "janela", "mostrar_fps", "1", "0"},
      {kF10, false, "janela", "proporcao", "4:3", "16:9"},
      {kF11, false, "janela", "tela_cheia", "0", "1"},
      {vk::kEnter, true, "janela", "tela_cheia", "1", "0"},
  };
  // Saved first, so a file exists to copy before the first key.
  r.settings.save();
  // Each file as it was before and after its key, read in one go.
  std::vector<std::array<std::string, 3>> reads;
  std::string expected;
  // The cases run in order on one window: F11 turns full screen on (0 to 1) and the Alt+Enter
  // after it turns it off (1 to 0).
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::filesystem::path before = r.dir / ("before" + std::to_string(i) + ".ini");
    const std::filesystem::path after = r.dir / ("after" + std::to_string(i) + ".ini");
    std::filesystem::copy_file(r.settings.iniPath, before);
    r.send(keyDown(c.key, false, c.system));
    std::filesystem::copy_file(r.settings.iniPath, after);
    reads.push_back({before.string(), c.section, c.name});
    reads.push_back({after.string(), c.section, c.name});
    expected += c.before + "\n" + c.after + "\n";
  }
  // Ten reads, two per key, in a single run of the interpreter.
  EXPECT_EQ(r.ini(reads), expected);
}

TEST(GameWindowController, TitleInBothLanguages) {
  Rig r;
  // The title shows the 4:3 proportion the settings start with.
  r.window->updateWindowTitle();
  EXPECT_EQ(r.fake->title,
            "Morvaine: Orvenhal  |  4:3  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: options "
            "and controls");
  // F10 switches to 16:9 and the title follows at once.
  r.send(keyDown(kF10));
  EXPECT_EQ(r.fake->title,
            "Morvaine: Orvenhal  |  16:9  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: options "
            "and controls");
  // A changed language shows only after an explicit retitle.
  r.settings.language = "pt";
  r.window->updateWindowTitle();
  // The literal is split after the escapes so that the e is not read as one more hex digit.
  EXPECT_EQ(r.fake->title,
            "Morvaine: Orvenhal  |  16:9  |  Alt+Enter: tela cheia  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: "
            "op\xC3\xA7\xC3\xB5" "es e controles");
}

TEST(GameWindowController, F1ReleasesEverythingOpensTheOptionsAndRetitles) {
  Rig r;
  r.send(click(vk::kLeftButton, true));
  r.send(keyDown('W'));
  int opened = 0;
  // Runs while the options are open: the mouse and the held W are already released, and the
  // language changed here must show in the title afterwards.
  r.window->openOptionsWindow = [&](GameWindowController& w) {
    ++opened;
    EXPECT_FALSE(w.mouseCaptured);
    EXPECT_EQ(r.key('W'), 0);
    r.settings.language = "pt";
  };
  r.send(keyDown(kF1));
  // A held F1 opens the options once.
  r.send(keyDown(kF1, true));
  EXPECT_EQ(opened, 1);
  EXPECT_NE(r.fake->title.find("tela cheia"), std::string::npos);
}

TEST(GameWindowController, ASizeChosenInFullScreenAppliesOnLeaving) {
  Rig r;
  // In full screen a chosen size is stored but nothing is placed, so the window keeps the
  // monitor's rectangle.
  r.window->setFullScreen();
  r.fake->log.clear();
  r.window->applyWindowSize(1280, 720);
  EXPECT_TRUE(r.fake->log.empty());
  EXPECT_EQ(r.fake->outer, r.fake->monitor);
  EXPECT_EQ(r.settings.windowWidth, 1280);
  // On leaving full screen the stored size applies: a 1280 x 720 client.
  r.window->setFullScreen();
  EXPECT_EQ(r.fake->clientSize(), (platform::Size{1280, 720}));
  // Framed, a chosen size moves the window at once.
  r.window->applyWindowSize(800, 600);
  EXPECT_EQ(r.fake->clientSize(), (platform::Size{800, 600}));
}

TEST(GameWindowController, StartingWithFullScreenStoredOpensFramedThenSwitches) {
  Rig r;
  r.settings.fullScreen = true;
  r.fake->front = r.fake->cursorInside = true;
  // The window opens framed for a 960 x 720 client, is shown, captures the cursor inside, and only
  // then switches.
  r.window->start(960, 720);
  EXPECT_EQ(r.fake->log, (std::vector<std::string>{"place", "show", "confine", "full"}));
  ASSERT_TRUE(r.window->savedPlacement);
  // The outer size is 976 x 759 (client plus frame), centred in the 1920 x 1040 work area: (1920 -
  // 976) / 2 = 472 and (1040 - 759) / 2 = 140 after rounding down.
  EXPECT_EQ(r.window->savedPlacement->outer, (Rect{472, 140, 472 + 976, 140 + 759}));
  EXPECT_FALSE(r.fake->title.empty());
}

TEST(GameWindowController, TheCloseRequestEndsTheWindow) {
  Rig r;
  r.send(event(WindowEventKind::kCloseRequested));
  EXPECT_TRUE(r.window->gone());
  EXPECT_TRUE(r.destroyed);
  // After the window is gone, pumping asks nothing of it.
  r.window->pumpMessages();  // nothing left to ask
}

TEST(GameWindowController, PresentsIntoTheLayoutOfTheClientArea) {
  Rig r;
  // A 1280 x 720 client: the 640 x 448 frame is drawn 960 x 720 from x 160, with a bar on each
  // side.
  r.fake->outer = {0, 0, 1280 + 16, 720 + 39};
  const std::vector<u32> pixels(640 * 448, 0xFF);
  r.window->present(pixels, 640, 448);
  EXPECT_EQ(r.fake->presented, (Rect{160, 0, 1120, 720}));
  EXPECT_EQ(r.fake->presentedBars, 2u);
  EXPECT_EQ(r.fake->presentedBoxes, 1u);  // the counter's
  // A frame shorter than its size says is not shown.
  r.fake->presented = {};
  // Only 100 pixels for a 640 x 448 frame: nothing is presented.
  r.window->present(std::span(pixels).first(100), 640, 448);
  EXPECT_TRUE(r.fake->presented.empty());
  // A minimised window has an empty client, so nothing is presented.
  r.fake->minimised_ = true;
  r.window->present(pixels, 640, 448);
  EXPECT_TRUE(r.fake->presented.empty());
}
