// The options and controls window's model: the rebinding machine tick by
// tick, the size choices, the row and key texts, and every check box, list
// and button with the settings file that python3's configparser reads back.
#include "port/options_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

#include "port/settings.h"
#include "port/virtual_keys.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

using platform::KeysDown;
using platform::Rect;
using platform::Size;

namespace {

namespace id = options_id;

// The F-keys follow vk::kF1 in order, so F8 is kF1 + 7 and F12 (used below) is kF11 + 1.
constexpr int kF1 = vk::kF1, kF8 = vk::kF1 + 7, kF9 = vk::kF1 + 8, kF10 = vk::kF1 + 9, kF11 = vk::kF1 + 10;
// Left Alt's side code as a raw number. keyDisplayName shows it as Key164 or Tecla164, and on its
// own it binds nothing.
constexpr int kLeftAlt = 0xA4;

// A game window that records what the options window asks of it.
class FakeGame final : public OptionsModel::GameWindowSide {
public:
  // Reports the flag that setFullScreen flips. The full-screen check box calls setFullScreen only
  // when the box disagrees with this flag.
  bool fullScreen() override { return full; }
  void setFullScreen() override {
    // Every call is logged by name, so tests compare the exact sequence the model asked for.
    log.push_back("setFullScreen");
    full = !full;
  }
  void updateWindowTitle() override { log.push_back("updateWindowTitle"); }
  void applyWindowSize(int width, int height) override {
    log.push_back("applyWindowSize " + std::to_string(width) + "x" + std::to_string(height));
  }
  void invalidate() override { log.push_back("invalidate"); }
  // The work area and the frame size feed the window-size choices. These defaults match the first
  // SizeChoices case.
  Rect workArea() override { return work; }
  Size frameSize() override { return frame; }

  bool full = false;
  Rect work{0, 0, 1920, 1040};  // a 40-pixel task bar
  // Width and height the frame adds to the client area. With 39 added, 1600 x 900 needs 939 rows
  // and fits in 1040, but 1440 x 1080 does not.
  Size frame{16, 39};
  std::vector<std::string> log;
};

// Each code indexes the key array directly, so every code must be below its size.
KeysDown keys(const std::vector<int>& down) {
  KeysDown k{};
  for (const int v : down) k[size_t(v)] = true;
  return k;
}

// Maps an action to its list row through listRowActions, giving -1 when it has none. The row order
// is not the action order: row 0 is Attack (15) and row 9 is Move: up (16).
int rowOf(int action) {
  for (int r = 0; r < kActionCount; ++r)
    if (listRowActions[size_t(r)] == action) return r;
  return -1;
}

// Action indices as the settings arrays use them. Those below kButtonActionCount also have a
// controller mask.
constexpr int kAttack = 15, kJump = 14, kL1 = 10, kMoveUp = 16, kCameraLeft = 22, kDpadUp = 4, kSelect = 0;

struct Rig {
  testing_support::TempDir dir;
  Settings settings;
  FakeGame game;
  u16 pad = 0;
  int changed = 0;
  std::unique_ptr<OptionsModel> model;

  explicit Rig(const char* language = "en", int startTab = kControlsTab) {
    settings.iniPath = dir / "velmire.ini";
    settings.language = language;
    // settingsChanged is a global callback. The destructor clears it so a later test never calls
    // into a destroyed Rig.
    settingsChanged = [this] { ++changed; };
    open(startTab);
  }
  ~Rig() { settingsChanged = nullptr; }
  void open(int startTab = kControlsTab) {
    // The model reads the pad through this function at each tick, so a test changes r.pad between
    // ticks to press and release buttons.
    model = std::make_unique<OptionsModel>(settings, game, [this] { return pad; }, startTab);
  }
  // The ini file's values as python3's configparser reads them, one per line.
  std::string ini(const std::vector<std::pair<std::string, std::string>>& reads) const {
    // optionxform = str keeps key names as written, since ConfigParser otherwise lowercases them.
    // Reading with an outside parser checks that the file is plain INI.
    std::string script = "import configparser\nc = configparser.ConfigParser()\nc.optionxform = str\n"
                         "c.read(r'" + settings.iniPath.string() + "', encoding='utf-8')\n";
    // One line per read, so an empty value prints an empty line; after a clear, three reads give
    // "\n\n\n".
    for (const auto& [section, key] : reads) script += "print(c['" + section + "']['" + key + "'])\n";
    const std::filesystem::path path = dir / "read.py";
    std::ofstream(path) << script;
    return testing_support::commandOutput(std::string(VELMIRE_PYTHON) + " " + path.string());
  }
};

// One step of a wait: the keys and buttons down, the cursor over the list,
// the controller's folded buttons.
struct Tick {
  std::vector<int> down;
  // overList marks the cursor over the list. A mouse button binds only then; outside the list the
  // click is ignored.
  bool overList = false;
  u16 pad = 0;
};

struct RebindCase {
  const char* name;
  const char* language;
  int action;
  std::vector<int> heldAtStart;
  std::vector<Tick> ticks;
  std::string hint;
  // For a refused or cancelled wait these are the defaults, unchanged.
  int key;    // the action's keyboard code afterwards
  // Unused for stick actions, which have no mask.
  u16 mask;   // its controller mask afterwards (button actions)
  const char* keyboardColumn;
  const char* controllerColumn;
};

std::string clashEn(const std::string& label) {
  return "Done. Note: \"" + label + "\" uses the same; pressing it does both.";
}

const Settings& defaults() {
  static const Settings d;
  return d;
}

// Each case starts a wait on one action's row, feeds its ticks and checks the hint, the binding
// and the row texts. Pressing A and Y together (0x9000) keeps only A's 0x1000. A left Shift press,
// which also reports the general Shift code, binds Shift.
class RebindTable : public testing::TestWithParam<RebindCase> {};

TEST_P(RebindTable, BindsRefusesOrCancels) {
  const RebindCase& c = GetParam();
  Rig r(c.language);
  const int row = rowOf(c.action);
  // Keys held at activation are not taken as the answer. They must be released and pressed again,
  // as Enter is in HeldKeyWaitsForANewPress: held for two ticks, released, then pressed.
  r.model->listActivated(row, false, keys(c.heldAtStart));
  ASSERT_TRUE(r.model->capturing);
  ASSERT_TRUE(r.model->waiting());
  for (const Tick& t : c.ticks) {
    // Every tick must arrive during the wait, so a case that binds too early fails here instead of
    // passing by accident.
    ASSERT_TRUE(r.model->capturing) << "ended before its last tick";
    r.pad = t.pad;
    r.model->tick(keys(t.down), t.overList);
  }
  EXPECT_FALSE(r.model->capturing);
  EXPECT_EQ(r.model->hint(), c.hint);
  EXPECT_EQ(r.settings.keyboardKeys[size_t(c.action)], c.key);
  // Stick actions have no controller mask, so only their key is compared.
  if (c.action < kButtonActionCount) {
    EXPECT_EQ(r.settings.padButtonMasks[size_t(c.action)], c.mask);
  }
  // The columns are the action, the keyboard key, the controller button and the PS2 control.
  const std::vector<std::string> columns = r.model->row(row);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[1], c.keyboardColumn);
  EXPECT_EQ(columns[2], c.controllerColumn);
}

// The defaults: attack on the left click and X, jump on Space and A, L1 on Q and LB.
INSTANTIATE_TEST_SUITE_P(
    Waits, RebindTable,
    testing::Values(
        RebindCase{"EscCancels", "en", kAttack, {}, {{{vk::kEscape}}}, "Cancelled.", vk::kLeftButton, 0x4000,
                   "Left click", "X"},
        RebindCase{"EscCancelsPt", "pt", kAttack, {}, {{{vk::kEscape}}}, "Cancelado.", vk::kLeftButton, 0x4000,
                   "Clique esq.", "X"},
        RebindCase{"F1Refused", "en", kJump, {}, {{{kF1}}},
                   "F1, F8, F9, F10 and F11 belong to the port; choose another key.", vk::kSpace, 0x1000, "Space", "A"},
        RebindCase{"F8Refused", "en", kJump, {}, {{{kF8}}},
                   "F1, F8, F9, F10 and F11 belong to the port; choose another key.", vk::kSpace, 0x1000, "Space", "A"},
        RebindCase{"F9Refused", "pt", kJump, {}, {{{kF9}}},
                   "F1, F8, F9, F10 e F11 são do port; escolha outra tecla.", vk::kSpace, 0x1000, "Espaço", "A"},
        RebindCase{"F10Refused", "en", kJump, {}, {{{kF10}}},
                   "F1, F8, F9, F10 and F11 belong to the port; choose another key.", vk::kSpace, 0x1000, "Space", "A"},
        RebindCase{"F11Refused", "en", kJump, {}, {{{kF11}}},
                   "F1, F8, F9, F10 and F11 belong to the port; choose another key.", vk::kSpace, 0x1000, "Space", "A"},
        RebindCase{"F12Binds", "en", kJump, {}, {{{kF11 + 1}}}, "Done.", kF11 + 1, 0x1000, "F12", "A"},
        // The system reports the general and the side code together.
        RebindCase{"LeftShiftBindsShift", "en", kJump, {}, {{{vk::kShift, vk::kLeftShift}}}, clashEn("Sprint"), vk::kShift,
                   0x1000, "Shift", "A"},
        RebindCase{"LeftAltAloneBindsNothing", "en", kJump, {}, {{{kLeftAlt}}, {{vk::kAlt, kLeftAlt}}}, "Done.",
                   vk::kAlt, 0x1000, "Alt", "A"},
        // Enter started the wait: bound only after its release and a new press.
        RebindCase{"HeldKeyWaitsForANewPress", "en", kJump, {vk::kEnter},
                   {{{vk::kEnter}}, {{vk::kEnter}}, {{}}, {{vk::kEnter}}}, clashEn("Open the menu"), vk::kEnter, 0x1000, "Enter", "A"},
        RebindCase{"LeftClickOnTheList", "en", kJump, {}, {{{vk::kLeftButton}, true}}, clashEn("Attack"), vk::kLeftButton,
                   0x1000, "Left click", "A"},
        RebindCase{"MiddleClickOnTheListPt", "pt", kJump, {}, {{{vk::kMiddleButton}, true}}, "Pronto.",
                   vk::kMiddleButton, 0x1000, "Clique do meio", "A"},
        // A click outside the list binds nothing; Esc then ends the wait.
        RebindCase{"ClickOutsideTheList", "en", kJump, {}, {{{vk::kRightButton}, false}, {{vk::kEscape}}},
                   "Cancelled.", vk::kSpace, 0x1000, "Space", "A"},
        // A button held when the wait began (the click that began it) counts only pressed again.
        RebindCase{"HeldButtonWaitsForANewPress", "en", kJump, {vk::kLeftButton},
                   {{{vk::kLeftButton}, true}, {{}, true}, {{vk::kLeftButton}, true}}, clashEn("Attack"), vk::kLeftButton,
                   0x1000, "Left click", "A"},
        RebindCase{"AAndYInOneTick", "en", kAttack, {}, {{{}, false, 0x9000}}, clashEn("Jump / Confirm"), vk::kLeftButton, 0x1000,
                   "Left click", "A"},
        RebindCase{"DpadShowsItsEnglishName", "en", kAttack, {}, {{{}, false, 0x0001}}, clashEn("Wardling AI: up"), vk::kLeftButton,
                   0x0001, "Left click", "Up"},
        RebindCase{"DpadShowsItsPortugueseName", "pt", kAttack, {}, {{{}, false, 0x0004}},
                   "Pronto. Atenção: \"IA do Wardling: esquerda\" usa o mesmo; apertar faz as duas coisas.",
                   vk::kLeftButton, 0x0004, "Clique esq.", "Esquerda"},
        // The stick actions take no controller button: Esc is still heard.
        RebindCase{"StickIgnoresTheController", "en", kMoveUp, {}, {{{}, false, 0x1000}, {{vk::kEscape}}},
                   "Cancelled.", 'W', 0, "W", "(stick)"},
        RebindCase{"StickIgnoresTheControllerPt", "pt", kCameraLeft, {}, {{{}, false, 0x1000}, {{'Z'}}}, "Pronto.",
                   'Z', 0, "Z", "(analógico)"},
        RebindCase{"QOnJumpClashesWithL1", "en", kJump, {}, {{{'Q'}}}, clashEn("Reset the camera"), 'Q', 0x1000, "Q", "A"},
        RebindCase{"QOnJumpClashesWithL1Pt", "pt", kJump, {}, {{{'Q'}}},
                   "Pronto. Atenção: \"Centralizar a câmera\" usa o mesmo; apertar faz as duas coisas.", 'Q', 0x1000,
                   "Q", "A"},
        // LB is L1's controller button; the clash names the first such action.
        RebindCase{"LbOnAttackClashesWithL1", "en", kAttack, {}, {{{}, false, 0x0100}},
                   "Done. Note: \"Reset the camera\" uses the same; pressing it does both.", vk::kLeftButton, 0x0100,
                   "Left click", "LB"},
        RebindCase{"UnnamedKeyPt", "pt", kJump, {}, {{{200}}}, "Pronto.", 200, 0x1000, "Tecla200", "A"},
        RebindCase{"UnnamedKeyEn", "en", kJump, {}, {{{200}}}, "Done.", 200, 0x1000, "Key200", "A"}),
    [](const testing::TestParamInfo<RebindCase>& p) { return std::string(p.param.name); });

TEST(OptionsModel, ControllerButtonHeldAtTheStartWaitsForANewPress) {
  Rig r;
  // B is already down when the wait starts, so the first tick does not bind it. It binds only
  // after the release on the next tick and the new press on the third.
  r.pad = 0x2000;  // B held
  r.model->listActivated(rowOf(kAttack), false, {});
  r.model->tick({}, false);
  EXPECT_TRUE(r.model->capturing);
  r.pad = 0;
  r.model->tick({}, false);
  EXPECT_TRUE(r.model->capturing);
  r.pad = 0x2000;
  r.model->tick({}, false);
  EXPECT_FALSE(r.model->capturing);
  EXPECT_EQ(r.settings.padButtonMasks[kAttack], 0x2000);
}

TEST(OptionsModel, TheLeftClickThatBoundStartsNoNewWait) {
  Rig r;
  r.model->listActivated(rowOf(kJump), true, {});
  // The left click over the list binds Left click to Jump, which clashes with Attack's default,
  // and sets skipNextClick.
  r.model->tick(keys({vk::kLeftButton}), true);
  ASSERT_FALSE(r.model->capturing);
  EXPECT_TRUE(r.model->skipNextClick);
  // The list reports the same click when the button goes up.
  r.model->listActivated(rowOf(kJump), true, {});
  EXPECT_FALSE(r.model->capturing);
  EXPECT_FALSE(r.model->skipNextClick);
  EXPECT_EQ(r.model->hint(), clashEn("Attack"));
  // The next click waits again; so does Enter.
  r.model->listActivated(rowOf(kJump), true, {});
  EXPECT_TRUE(r.model->capturing);
  EXPECT_EQ(r.model->hint(), "Press the key or the controller button, or click here in the list with a mouse button, "
                             "for \"Jump / Confirm\" (Esc cancels).");
}

// Stick actions get the keyboard-only prompt that names the stick. Button actions get the prompt
// that also offers the controller and the mouse.
TEST(OptionsModel, PromptsNameTheAction) {
  for (const auto& [language, action, prompt] : std::vector<std::tuple<const char*, int, std::string>>{
           {"en", kMoveUp, "Press the key for \"Move: up\"; on the controller it is always the stick (Esc cancels)."},
           {"pt", kMoveUp,
            "Aperte a tecla para \"Andar: para cima\"; no controle é sempre o analógico (Esc cancela)."},
           {"pt", kAttack,
            "Aperte a tecla, o botão do controle ou clique aqui na lista com o botão do mouse para \"Atacar\" (Esc "
            "cancela)."}}) {
    Rig r(language);
    r.model->listActivated(rowOf(action), false, {});
    EXPECT_EQ(r.model->hint(), prompt);
    EXPECT_EQ(r.model->captureAction, action);
  }
}

TEST(OptionsModel, NoSelectedRowStartsNothing) {
  Rig r;
  // -1 and kActionCount both lie outside rows 0 to kActionCount - 1, so neither starts a wait and
  // the idle hint stays.
  r.model->listActivated(-1, true, {});
  r.model->listActivated(kActionCount, false, {});
  EXPECT_FALSE(r.model->capturing);
  EXPECT_EQ(r.model->hint(), "Click the action to change and press the key or the controller button.");
}

TEST(OptionsModel, ABoundKeyIsSavedAtOnce) {
  Rig r;
  r.model->listActivated(rowOf(kJump), false, {});
  // Q binds Jump at once and is written to the ini at once, with no close or save step.
  r.model->tick(keys({'Q'}), false);
  r.model->listActivated(rowOf(kAttack), false, {});
  r.model->tick({}, false);
  // The pad is read at the next tick, where 0x8000 (Y) is a new press that binds Attack.
  r.pad = 0x8000;
  r.model->tick({}, false);
  // The ini names keys after PS2 buttons: Jump is saved under x and Attack under quadrado. l1 and
  // triangulo keep their defaults, which now equal the new bindings: Q and Y.
  EXPECT_EQ(r.ini({{"teclado", "x"}, {"teclado", "l1"}, {"controle", "quadrado"}, {"controle", "triangulo"}}),
            "Q\nQ\nY\nY\n");
}

TEST(OptionsModel, SwitchingTabsOrClearingEndsAWaitWithAnEmptyHint) {
  Rig r;
  r.model->listActivated(rowOf(kJump), false, {});
  // A tab switch ends the wait and empties the hint without binding anything.
  r.model->tabSelected(kOptionsTab);
  EXPECT_FALSE(r.model->capturing);
  EXPECT_EQ(r.model->hint(), "");
  EXPECT_EQ(r.model->tab(), kOptionsTab);
  r.model->tabSelected(kControlsTab);
  r.model->listActivated(rowOf(kJump), false, {});
  // Clear with no row (-1) also ends the wait and empties the hint.
  r.model->buttonClicked(id::kClear, -1);
  EXPECT_FALSE(r.model->capturing);
  EXPECT_EQ(r.model->hint(), "");
}

TEST(OptionsModel, ClearOnAStickRowTakesOnlyItsKeyRestoreOnlyTheBindings) {
  Rig r("pt");
  // A stick row has only a key, so Clear takes that key and the row's keyboard column shows a
  // dash.
  r.model->buttonClicked(id::kClear, rowOf(kMoveUp));
  EXPECT_EQ(r.model->hint(), "Sem tecla nem botão.");
  EXPECT_EQ(r.model->row(rowOf(kMoveUp))[1], "—");
  // Select is a button action, so Clear takes both its key and its controller button.
  r.model->buttonClicked(id::kClear, rowOf(kSelect));
  EXPECT_EQ(r.model->row(rowOf(kSelect))[1], "—");
  EXPECT_EQ(r.model->row(rowOf(kSelect))[2], "—");
  for (int a = 0; a < kActionCount; ++a) {
    if (a == kMoveUp || a == kSelect) continue;
    EXPECT_EQ(r.settings.keyboardKeys[size_t(a)], defaults().keyboardKeys[size_t(a)]) << a;
    if (a < kButtonActionCount) {
      EXPECT_EQ(r.settings.padButtonMasks[size_t(a)], defaults().padButtonMasks[size_t(a)]);
    }
  }
  // Cleared bindings are saved as empty values.
  EXPECT_EQ(r.ini({{"teclado", "analogico_esq_cima"}, {"teclado", "select"}, {"controle", "select"}}), "\n\n\n");

  r.settings.mouseSensitivity = 9;
  r.settings.wide = true;
  r.settings.language = "en";  // the model keeps the language it opened with
  // Restore resets only the key and button bindings. It also writes the whole file, so sensitivity
  // 9, 16:9 and "en", changed directly in the settings, appear in the ini too.
  r.model->buttonClicked(id::kRestore, -1);
  // The hint stays in Portuguese even though the settings now say "en".
  EXPECT_EQ(r.model->hint(), "Teclas e botões voltaram ao padrão.");
  EXPECT_EQ(r.settings.keyboardKeys, defaults().keyboardKeys);
  EXPECT_EQ(r.settings.padButtonMasks, defaults().padButtonMasks);
  EXPECT_EQ(r.ini({{"teclado", "analogico_esq_cima"}, {"controle", "select"}, {"mouse", "sensibilidade"},
                   {"janela", "proporcao"}, {"janela", "idioma"}}),
            "W\nBack\n9\n16:9\nen\n");
}

TEST(OptionsModel, RowsInBothLanguages) {
  struct RowCase {
    const char* language;
    int row;
    std::vector<std::string> columns;
  };
  for (const RowCase& c : std::vector<RowCase>{
           {"en", 0, {"Attack", "Left click", "X", "Square"}},
           {"pt", 0, {"Atacar", "Clique esq.", "X", "Quadrado"}},
           {"en", 1, {"Sprint", "Shift", "LS", "L3"}},
           {"en", 9, {"Move: up", "W", "(stick)", "Left stick"}},
           {"en", 19, {"Wardling AI: up", "Up", "Up", "D-pad"}},
           {"pt", 19, {"IA do Wardling: cima", "Cima", "Cima", "Direcional"}},
           {"en", 23, {"Not used by the game", "—", "RS", "R3"}},
           {"pt", 13, {"Câmera: para cima", "I", "(analógico)", "Analógico dir."}},
       }) {
    Rig r(c.language);
    EXPECT_EQ(r.model->row(c.row), c.columns) << c.language << " row " << c.row;
  }
  Rig r;
  // 0x0300 is not a single named button, so the controller column is empty.
  r.settings.padButtonMasks[kAttack] = 0x0300;  // not one named button
  EXPECT_EQ(r.model->row(0)[2], "");
}

TEST(OptionsModel, KeyDisplayNames) {
  struct NameCase {
    int code;
    const char* pt;
    const char* en;
  };
  // Codes with no name show as Key or Tecla followed by the decimal code: 200 shows as Key200, and
  // 0xA4 as Key164.
  for (const NameCase& c : std::vector<NameCase>{{200, "Tecla200", "Key200"},
                                                  {vk::kSpace, "Espaço", "Space"},
                                                  {vk::kLeft, "Esquerda", "Left"},
                                                  {vk::kDown, "Baixo", "Down"},
                                                  {vk::kLeftShift, "Shift esq.", "Left Shift"},
                                                  {vk::kRightCtrl, "Ctrl dir.", "Right Ctrl"},
                                                  {vk::kRightButton, "Clique dir.", "Right click"},
                                                  {vk::kShift, "Shift", "Shift"},
                                                  {0xA4, "Tecla164", "Key164"},
                                                  {'Q', "Q", "Q"},
                                                  {kF10, "F10", "F10"},
                                                  {vk::kNumpad0 + 3, "Num3", "Num3"},
                                                  {vk::kOem1, "Ç", "Ç"}}) {
    EXPECT_EQ(keyDisplayName(c.code, false), c.pt) << c.code;
    EXPECT_EQ(keyDisplayName(c.code, true), c.en) << c.code;
  }
}

TEST(OptionsModel, SizeChoices) {
  struct SizeCase {
    Rect work;
    Size frame;
    Size current;
    std::vector<Size> choices;
  };
  // A preset is offered when it plus the frame fits within the work area's width and height. The
  // current size is always listed first, and only once when it is a preset. So 960 x 720 is
  // offered on an 800 x 600 area, where it does not fit.
  for (const SizeCase& c : std::vector<SizeCase>{
           // 1920 x 1080 with a 40-pixel task bar: every taller framed preset is too high.
           {{0, 0, 1920, 1040}, {16, 39}, {960, 720}, {{960, 720}, {1280, 720}, {1366, 768}, {1600, 900}}},
           {{0, 0, 1920, 1040}, {16, 39}, {1000, 700}, {{1000, 700}, {960, 720}, {1280, 720}, {1366, 768}, {1600, 900}}},
           // No frame (no window manager): the monitor's own size fits exactly.
           {{0, 0, 1920, 1080}, {0, 0}, {1280, 720},
            {{960, 720}, {1280, 720}, {1366, 768}, {1440, 1080}, {1600, 900}, {1920, 1080}}},
           // A second monitor to the right: only width and height count.
           {{1920, 0, 3200, 1024}, {16, 39}, {960, 720}, {{960, 720}}},
           {{0, 0, 800, 600}, {16, 39}, {960, 720}, {{960, 720}}},
       }) {
    EXPECT_EQ(windowSizeChoices(c.work, c.frame, c.current), c.choices);
  }
  Rig r;
  r.settings.windowWidth = 1000;
  r.settings.windowHeight = 700;
  r.open();
  // The current size heads the list, so index 0 is selected.
  EXPECT_EQ(r.model->selection(id::kWindowSize), 0);
  const auto& controls = r.model->controls();
  const auto list = std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.id == id::kWindowSize; });
  ASSERT_NE(list, controls.end());
  EXPECT_EQ(list->items, (std::vector<std::string>{"1000 x 700", "960 x 720", "1280 x 720", "1366 x 768", "1600 x 900"}));
  // Index 2 is 1280 x 720, and choosing it resizes the game window. Indices 5 and -1 lie outside
  // the five items and log nothing.
  r.model->itemChosen(id::kWindowSize, 2);
  r.model->itemChosen(id::kWindowSize, 5);  // outside the list: ignored
  r.model->itemChosen(id::kWindowSize, -1);
  EXPECT_EQ(r.game.log, (std::vector<std::string>{"applyWindowSize 1280x720"}));
}

TEST(OptionsModel, EachCheckBoxIsSavedAtOnce) {
  struct CheckCase {
    int id;
    const char* section;
    const char* key;
    bool Settings::*field;
    // Each ordinary check box calls settingsChanged once per click and asks nothing of the game
    // window.
    int changedCalls;  // settingsChanged per click
    std::vector<std::string> gameLog;
  };
  for (const CheckCase& c : std::vector<CheckCase>{
           {id::kTextureFiltering, "jogo", "filtro_textura", &Settings::textureFiltering, 1, {}},
           {id::kMinimap, "jogo", "minimapa", &Settings::minimap, 1, {}},
           {id::kFastLoading, "jogo", "carregamento_rapido", &Settings::fastLoading, 1, {}},
           {id::kSprint, "jogo", "corrida", &Settings::sprint, 1, {}},
           {id::kAttackTurn, "jogo", "ataque_no_alvo", &Settings::attackTurn, 1, {}},
           {id::kMouseCamera, "mouse", "camera_com_mouse", &Settings::mouseCamera, 1, {}},
           {id::kInvertVertical, "mouse", "inverter_vertical", &Settings::invertVertical, 1, {}},
       }) {
    Rig r;
    // Each box is flipped from its current value, and the ini must then hold "1" or "0" for the
    // new state.
    const bool before = r.settings.*c.field;
    EXPECT_EQ(r.model->checked(c.id), before) << c.key;
    r.model->checkBoxClicked(c.id, !before);
    EXPECT_EQ(r.settings.*c.field, !before) << c.key;
    EXPECT_EQ(r.model->checked(c.id), !before) << c.key;
    EXPECT_EQ(r.ini({{c.section, c.key}}), std::string(before ? "0" : "1") + "\n") << c.key;
    EXPECT_EQ(r.changed, c.changedCalls) << c.key;
    EXPECT_EQ(r.game.log, c.gameLog) << c.key;
  }
  // The two atomic fields and full screen, which the game window switches.
  Rig r;
  // Wide calls no settingsChanged. It retitles the game window and invalidates it; show FPS
  // invalidates again and calls settingsChanged once.
  r.model->checkBoxClicked(id::kWide, true);
  EXPECT_EQ(r.changed, 0);
  r.model->checkBoxClicked(id::kShowFps, false);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.ini({{"janela", "proporcao"}, {"janela", "mostrar_fps"}}), "16:9\n0\n");
  EXPECT_EQ(r.game.log, (std::vector<std::string>{"updateWindowTitle", "invalidate", "invalidate"}));
  r.game.log.clear();
  // Full screen calls setFullScreen only when the box differs from game.full: the first click
  // matches the framed state, the second switches, and the third matches again. settingsChanged
  // stays at the one call from show FPS.
  r.model->checkBoxClicked(id::kFullScreen, false);  // already framed
  r.model->checkBoxClicked(id::kFullScreen, true);
  r.model->checkBoxClicked(id::kFullScreen, true);  // already full screen
  EXPECT_EQ(r.game.log, (std::vector<std::string>{"setFullScreen"}));
  EXPECT_EQ(r.changed, 1);
}

TEST(OptionsModel, ResolutionAndSensitivityListsShowAndSaveTheirChoice) {
  Rig r("pt");
  r.settings.resolution = 7;
  r.settings.mouseSensitivity = 0;
  // A stored resolution of 7 shows as the last item, index 3.
  EXPECT_EQ(r.model->selection(id::kResolution), 3);
  EXPECT_EQ(r.model->selection(id::kSensitivity), 0);
  r.model->itemChosen(id::kResolution, 1);
  // Sensitivity item 6 is saved as 7 and resolution item 1 as 2, one more than the index. Item 10
  // lies past the ten entries and changes nothing. Neither list calls settingsChanged.
  r.model->itemChosen(id::kSensitivity, 6);
  r.model->itemChosen(id::kSensitivity, 10);  // no such item
  EXPECT_EQ(r.ini({{"janela", "resolucao"}, {"mouse", "sensibilidade"}}), "2\n7\n");
  EXPECT_EQ(r.changed, 0);
  const auto& controls = r.model->controls();
  const auto sensitivity = std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.id == id::kSensitivity; });
  ASSERT_EQ(sensitivity->items.size(), 10u);
  EXPECT_EQ(sensitivity->items[4], "5 (padrão)");
  const auto resolution = std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.id == id::kResolution; });
  EXPECT_EQ(resolution->items, (std::vector<std::string>{"1x (a do PS2)", "2x", "3x", "4x"}));
}

TEST(OptionsModel, ChoosingEnglishClosesToReopenOnTheOptionsTab) {
  Rig r("pt");
  EXPECT_EQ(r.model->caption(), "Opções e controles");
  EXPECT_EQ(r.model->selection(id::kLanguage), 0);
  // Choosing English saves "en", calls settingsChanged once, and closes the window with reopen
  // set. The caller then opens a new model, which shows the new language.
  r.model->itemChosen(id::kLanguage, 1);
  EXPECT_TRUE(r.model->closed());
  EXPECT_TRUE(r.model->reopen);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.ini({{"janela", "idioma"}}), "en\n");
  // Reopened on the Options tab, the model reads the language from the settings and shows English.
  r.open(kOptionsTab);
  EXPECT_EQ(r.model->caption(), "Options and controls");
  EXPECT_EQ(r.model->tab(), kOptionsTab);
  EXPECT_EQ(r.model->selection(id::kLanguage), 1);
  EXPECT_EQ(r.model->text(id::kSavedNote), "Changes are saved at once, in velmire.ini.");
  EXPECT_FALSE(r.model->closed());
}

TEST(OptionsModel, CloseEndsTheWindowWithoutReopening) {
  Rig r;
  r.model->listActivated(0, false, {});
  // Close ends a pending wait and sets no reopen.
  r.model->buttonClicked(id::kClose, 0);
  EXPECT_TRUE(r.model->closed());
  EXPECT_FALSE(r.model->reopen);
  EXPECT_FALSE(r.model->waiting());
}

TEST(OptionsModel, ControlsOfBothTabs) {
  Rig r("en");
  const auto& controls = r.model->controls();
  struct Expected {
    int id;
    Rect rect;
    int tab;
    const char* text;
  };
  // Turns x, y, width and height into the Rect's left, top, right and bottom.
  auto at = [](int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; };
  for (const Expected& e : std::vector<Expected>{
           {id::kTabs, at(6, 6, 668, 548), platform::kEveryTab, ""},
           {id::kList, at(16, 40, 648, 456), kControlsTab, ""},
           {id::kHint, at(16, 506, 648, 40), kControlsTab, ""},
           {id::kClear, at(12, 562, 120, 30), kControlsTab, "Clear action"},
           {id::kRestore, at(138, 562, 140, 30), kControlsTab, "Restore defaults"},
           {id::kClose, at(578, 562, 90, 30), platform::kEveryTab, "Close"},
           {id::kFullScreen, at(40, 78, 600, 24), kOptionsTab, "Full screen (also Alt+Enter or F11)"},
           {id::kInvertVertical, at(40, 490, 600, 24), kOptionsTab, "Invert vertical (mouse forward looks down)"},
           {id::kWindowSize, at(344, 182, 220, 300), kOptionsTab, ""},
           {id::kLanguage, at(468, 48, 160, 100), kOptionsTab, ""},
           {id::kResolutionLabel, at(40, 220, 300, 22), kOptionsTab,
            "Drawing resolution (applies when the game starts):"},
       }) {
    const auto c = std::find_if(controls.begin(), controls.end(), [&](auto& d) { return d.id == e.id; });
    ASSERT_NE(c, controls.end()) << e.id;
    EXPECT_EQ(c->rect, e.rect) << e.id;
    EXPECT_EQ(c->tab, e.tab) << e.id;
    // The hint's text is not compared.
    if (c->id != id::kHint) {
      EXPECT_EQ(c->text, e.text) << e.id;
    }
  }
  // 6 of the window and the Controls tab, 22 of the Options tab.
  EXPECT_EQ(controls.size(), 28u);
  const auto list = std::find_if(controls.begin(), controls.end(), [](auto& d) { return d.id == id::kList; });
  // Four column widths for the four columns, whose header texts follow.
  EXPECT_EQ(list->columnWidths, (std::vector<int>{296, 100, 110, 116}));
  EXPECT_EQ(list->items, (std::vector<std::string>{"Action", "Keyboard", "Controller (Xbox)", "On the PS2"}));
  // The first control is the tab strip, with one item per tab.
  EXPECT_EQ(controls.front().items, (std::vector<std::string>{"Controls", "Options"}));
}

}  // namespace
