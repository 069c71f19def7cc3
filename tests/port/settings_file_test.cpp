// The settings file: the text written with the defaults, reading it back, and
// reading files written by hand or by another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "port/settings.h"
#include "support/process.h"
#include "support/files.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::fileText;
using testing_support::TempDir;

namespace {

// Settings read from the text, on top of the defaults (language "pt").
struct Loaded {
  // Owning the TempDir keeps the written file alive for as long as the loaded Settings is checked.
  TempDir dir;
  Settings s;
  // The language is set to "pt" before loading because its default follows the environment, and
  // the cases expect "pt" wherever the file sets none.
  explicit Loaded(const std::string& text) {
    s.language = "pt";
    s.load(dir.write("velmire.ini", text));
  }
};

// Returns width and height as one pair, so a case checks both in a single comparison.
std::pair<int, int> sizeOf(const Settings& s) { return {s.windowWidth, s.windowHeight}; }

// One static Settings shared by every call; its language is set to "pt" again on each call, so the
// defaults it shows do not depend on the environment.
const Settings& defaultsPt() {
  static Settings d;
  d.language = "pt";
  return d;
}

// Finds the action's index by its file key in controlActions and reads that slot of keyboardKeys.
// An unknown key records a failure and returns 0, so the remaining checks still run.
u8 keyOf(const Settings& s, std::string_view iniKey) {
  for (size_t a = 0; a < controlActions.size(); ++a)
    if (controlActions[a].iniKey == iniKey) return s.keyboardKeys[a];
  ADD_FAILURE() << "no action " << iniKey;
  return 0;
}

// Only the first padButtonMasks.size() entries of controlActions are searched and paired with
// masks by index. A stick action lies past them and reports "no button action".
u16 maskOf(const Settings& s, std::string_view iniKey) {
  for (size_t a = 0; a < s.padButtonMasks.size(); ++a)
    if (controlActions[a].iniKey == iniKey) return s.padButtonMasks[a];
  ADD_FAILURE() << "no button action " << iniKey;
  return 0;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  // Any current value is kept before it is overwritten, so the destructor can put it back.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // Restores the earlier value, or removes the variable if there was none, so no test leaves
  // LANGUAGE changed.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  // nullopt means the variable was unset before.
  std::optional<std::string> old_;
};

}  // namespace

// The saved defaults must match the fixture byte for byte.
TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
  TempDir dir;
  Settings s;
  s.language = "pt";  // its default follows the user's interface language
  // save writes to iniPath, which is empty by default.
  s.iniPath = dir / "velmire.ini";
  s.save();
  EXPECT_EQ(fileText(s.iniPath), fileText(fixture("settings-default-pt.ini")));
}

TEST(SettingsFile, DefaultFieldValues) {
  Settings s;
  EXPECT_TRUE(s.iso.empty());
  EXPECT_FALSE(s.fullScreen);
  EXPECT_EQ(s.windowWidth, 960);
  EXPECT_EQ(s.windowHeight, 720);
  EXPECT_FALSE(s.wide);
  EXPECT_EQ(s.resolution, 1);
  EXPECT_TRUE(s.showFps);
  EXPECT_TRUE(s.minimap && s.textureFiltering && s.fastLoading && s.sprint && s.attackTurn && s.mouseCamera);
  EXPECT_EQ(s.mouseSensitivity, 5);
  EXPECT_FALSE(s.invertVertical);
  // iniPath stays empty until a load or a save names a file.
  EXPECT_TRUE(s.iniPath.empty());
  // One default key per action, in controlActions order; the masks that follow cover only the
  // first kButtonActionCount actions.
  const std::array<u8, kActionCount> keys = {9,    16,   0,    13,   38,   39,   40,   37,   0x31, 0x32, 0x51, 0x46,
                                             0x45, 2,    32,   1,    0x57, 0x53, 0x41, 0x44, 0x49, 0x4B, 0x4A, 0x4C};
  const std::array<u16, kButtonActionCount> masks = {0x0020, 0x0040, 0x0080, 0x0010, 0x0001, 0x0008, 0x0002, 0x0004,
                                                     0x0400, 0x0800, 0x0100, 0x0200, 0x8000, 0x2000, 0x1000, 0x4000};
  EXPECT_EQ(s.keyboardKeys, keys);
  EXPECT_EQ(s.padButtonMasks, masks);
}

// Language codes starting with "pt" give "pt"; every other locale, including "C", gives "en".
TEST(SettingsFile, LanguageFollowsTheInterfaceLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"pt_BR.UTF-8", "pt"}, {"pt_PT", "pt"}, {"en_GB.UTF-8", "en"}, {"fr_FR", "en"}, {"C", "en"}};
  for (auto [locale, language] : cases) {
    // The variable is set only for this iteration and restored before the next locale.
    ScopedEnv env("LANGUAGE", locale);
    EXPECT_EQ(Settings().language, language) << locale;
  }
}

// Every field is given a value that differs from its default, so a field that is not saved or not
// loaded shows up as a mismatch.
TEST(SettingsFile, EveryFieldSurvivesASaveAndALoad) {
  TempDir dir;
  Settings out;
  out.iniPath = dir / "velmire.ini";
  // Edge key codes such as 0, 200 and 255 are included, which the key names test shows have no
  // name of their own.
  out.keyboardKeys = {'M', vk::kLeftShift, vk::kRightCtrl, 0, 0x74 /* F5 */, 0x63 /* Num3 */, 200, vk::kOem1,
                      vk::kOem4, vk::kMiddleButton, '0', 'Z', vk::kEscape, vk::kCapsLock, vk::kBackspace, vk::kAlt,
                      vk::kUp, vk::kDown, vk::kLeft, vk::kRight, vk::kPageUp, vk::kPageDown, 0x87 /* F24 */, 255};
  // A mask of 0 is included, for a button action with no controller button.
  out.padButtonMasks = {0, pad_button::kA, pad_button::kB, pad_button::kX, pad_button::kY, pad_button::kLeftShoulder,
                        pad_button::kRightShoulder, pad_button::kLeftTrigger, pad_button::kRightTrigger,
                        pad_button::kBack, pad_button::kStart, pad_button::kLeftThumb, pad_button::kRightThumb,
                        pad_button::kUp, pad_button::kDown, pad_button::kRight};
  // A non-ASCII path must come back unchanged.
  out.iso = "/jogos/Morvaine – Orvenhal/ação.iso";
  out.fullScreen = true;
  out.windowWidth = 1920;
  out.windowHeight = 1080;
  out.wide = true;
  out.resolution = 3;
  out.showFps = false;
  out.minimap = false;
  out.textureFiltering = false;
  out.fastLoading = false;
  out.sprint = false;
  out.attackTurn = false;
  out.mouseCamera = false;
  out.mouseSensitivity = 10;
  out.invertVertical = true;
  out.language = "en";
  out.save();

  Settings in;
  // The reader starts as "pt", so reading "en" shows the language came from the file.
  in.language = "pt";
  in.load(out.iniPath);
  // load records the path it read in iniPath.
  EXPECT_EQ(in.iniPath, out.iniPath);
  EXPECT_EQ(in.keyboardKeys, out.keyboardKeys);
  EXPECT_EQ(in.padButtonMasks, out.padButtonMasks);
  EXPECT_EQ(in.iso, out.iso);
  EXPECT_EQ(in.fullScreen, out.fullScreen);
  EXPECT_EQ(in.windowWidth, out.windowWidth);
  EXPECT_EQ(in.windowHeight, out.windowHeight);
  EXPECT_EQ(in.wide, out.wide);
  EXPECT_EQ(in.resolution, out.resolution);
  EXPECT_EQ(in.showFps, out.showFps);
  EXPECT_EQ(in.minimap, out.minimap);
  EXPECT_EQ(in.textureFiltering, out.textureFiltering);
  EXPECT_EQ(in.fastLoading, out.fastLoading);
  EXPECT_EQ(in.sprint, out.sprint);
  EXPECT_EQ(in.attackTurn, out.attackTurn);
  EXPECT_EQ(in.mouseCamera, out.mouseCamera);
  EXPECT_EQ(in.mouseSensitivity, out.mouseSensitivity);
  EXPECT_EQ(in.invertVertical, out.invertVertical);
  EXPECT_EQ(in.language, out.language);
  // And the file it would write is the same file.
  EXPECT_EQ(in.fileText(), fileText(out.iniPath));
}

// Code 0 has the empty name, and codes without a name of their own read as "Tecla" plus the
// number, as 3, 136, 200 and 255 show.
TEST(SettingsFile, KeyNames) {
  const std::pair<int, const char*> cases[] = {
      {0, ""},           {1, "MouseEsq"},  {2, "MouseDir"},  {3, "Tecla3"},     {4, "MouseMeio"}, {8, "Backspace"},
      {32, "Espaco"},    {'0', "0"},       {'9', "9"},       {'A', "A"},        {'Z', "Z"},       {96, "Num0"},
      {97, "Num1"},      {105, "Num9"},    {112, "F1"},      {135, "F24"},      {136, "Tecla136"}, {160, "ShiftEsq"},
      {186, "Ç"},        {219, "´"},       {220, "]"},       {221, "["},        {222, "~"},       {200, "Tecla200"},
      {255, "Tecla255"},
  };
  for (auto [code, name] : cases) EXPECT_EQ(keyName(code), name) << code;
}

// Every code from 1 to 255 must read back from its own name, including the "Tecla" names. Every
// controller button name and mask must map both ways. A mask of 0 and a mask of two buttons have
// no name.
TEST(SettingsFile, EveryKeyCodeReadsBackFromItsName) {
  for (int code = 1; code <= 255; ++code) EXPECT_EQ(keyCodeFromName(keyName(code)), code) << keyName(code);
  EXPECT_EQ(keyCodeFromName(""), 0);
  for (const PadButtonName& b : padButtonNames) {
    EXPECT_EQ(padButtonMask(b.name), b.mask);
    EXPECT_EQ(padButtonName(b.mask), b.name);
  }
  EXPECT_EQ(padButtonName(0), "");
  EXPECT_EQ(padButtonName(pad_button::kUp | pad_button::kDown), "");
}

// Each case is written to a file and loaded over the "pt" defaults; a rejected value leaves the
// default in place.
TEST(SettingsFile, HandWrittenFiles) {
  struct Case {
    std::string text;
    std::function<void(const Settings&)> check;
  };
  // Window size: 300x200 and 1280x239 are below 320 x 240 and are dropped. Text after the height
  // is ignored, and a blank after "x" is accepted but a blank before it is not. An overflowing
  // width or a missing height keeps 960x720. Unlike the size, an overflowing resolution saturates
  // to 4.
  const Case cases[] = {
      // Window size: at least 320 x 240, as "%dx%d".
      {"[janela]\ntamanho_janela=300x200\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(960, 720)); }},
      {"[janela]\ntamanho_janela=1280x720\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(1280, 720)); }},
      {"[janela]\ntamanho_janela=320x240extra\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(320, 240)); }},
      {"[janela]\ntamanho_janela=1280x 720\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(1280, 720)); }},
      {"[janela]\ntamanho_janela=1280 x 720\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(960, 720)); }},
      {"[janela]\ntamanho_janela=1280x239\n", [](const Settings& s) { EXPECT_EQ(sizeOf(s), std::pair(960, 720)); }},
      {"[janela]\ntamanho_janela=99999999999x720\n", [](const Settings& s) { EXPECT_EQ(s.windowWidth, 960); }},
      {"[janela]\ntamanho_janela=1280\n", [](const Settings& s) { EXPECT_EQ(s.windowWidth, 960); }},
      // Drawing scale and mouse sensitivity: a number clamped to the range; no number counts as 0.
      {"[janela]\nresolucao=9\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 4); }},
      {"[janela]\nresolucao=0\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 1); }},
      {"[janela]\nresolucao=3\nresolucao=dois\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 1); }},
      {"[janela]\nresolucao=2x\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 2); }},
      {"[janela]\nresolucao=-3\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 1); }},
      {"[janela]\nresolucao=--3\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 1); }},
      {"[janela]\nresolucao=+3\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 3); }},
      {"[janela]\nresolucao=99999999999999999999999\n", [](const Settings& s) { EXPECT_EQ(s.resolution, 4); }},
      {"[mouse]\nsensibilidade=15\n", [](const Settings& s) { EXPECT_EQ(s.mouseSensitivity, 10); }},
      {"[mouse]\nsensibilidade=7\n", [](const Settings& s) { EXPECT_EQ(s.mouseSensitivity, 7); }},
      {"[mouse]\nsensibilidade=\n", [](const Settings& s) { EXPECT_EQ(s.mouseSensitivity, 1); }},
      // Picture format: only 16:9 is 16:9 (each case first sets 16:9; the later line wins).
      {"[janela]\nproporcao=16:9\n", [](const Settings& s) { EXPECT_TRUE(s.wide); }},
      {"[janela]\nproporcao=16:9\nproporcao=4:3\n", [](const Settings& s) { EXPECT_FALSE(s.wide); }},
      {"[janela]\nproporcao=16:9\nproporcao=16:10\n", [](const Settings& s) { EXPECT_FALSE(s.wide); }},
      {"[janela]\nproporcao=16:9\nproporcao=\n", [](const Settings& s) { EXPECT_FALSE(s.wide); }},
      // Language: exactly pt or en.
      {"[janela]\nidioma=en\n", [](const Settings& s) { EXPECT_EQ(s.language, "en"); }},
      {"[janela]\nidioma=fr\n", [](const Settings& s) { EXPECT_EQ(s.language, "pt"); }},
      {"[janela]\nidioma=EN\n", [](const Settings& s) { EXPECT_EQ(s.language, "pt"); }},
      // Booleans: only 1 is true.
      {"[janela]\ntela_cheia=1\nmostrar_fps=true\n[jogo]\nminimapa=01\ncorrida=1\n",
       [](const Settings& s) {
         // mostrar_fps=true and minimapa=01 both read false because only "1" counts.
         EXPECT_TRUE(s.fullScreen);
         EXPECT_FALSE(s.showFps);
         EXPECT_FALSE(s.minimap);
         EXPECT_TRUE(s.sprint);
       }},
      {"[mouse]\ninverter_vertical=1\ncamera_com_mouse=sim\n",
       [](const Settings& s) {
         EXPECT_TRUE(s.invertVertical);
         EXPECT_FALSE(s.mouseCamera);
       }},
      // Keyboard bindings.
      {"[teclado]\nselect=q\nl3=Espaco\nr3=F5\nstart=Tecla200\ncima=\nbaixo=Nenhuma\nl2=f5\nl1=Num3\nr1=Ç\n"
       "analogico_dir_cima=CtrlDir\n",
       [](const Settings& s) {
         // Outcomes traced here: "q" reads as 'Q', but "f5" names no key, so l2 becomes 0. An
         // empty value or an unknown name such as "Nenhuma" also gives 0, and actions missing from
         // the file keep their defaults.
         EXPECT_EQ(keyOf(s, "select"), 'Q');
         EXPECT_EQ(keyOf(s, "l3"), vk::kSpace);
         EXPECT_EQ(keyOf(s, "r3"), 0x74);
         EXPECT_EQ(keyOf(s, "start"), 200);
         EXPECT_EQ(keyOf(s, "cima"), 0);
         EXPECT_EQ(keyOf(s, "baixo"), 0);
         EXPECT_EQ(keyOf(s, "l2"), 0);
         EXPECT_EQ(keyOf(s, "l1"), 0x63);
         EXPECT_EQ(keyOf(s, "r1"), vk::kOem1);
         EXPECT_EQ(keyOf(s, "analogico_dir_cima"), vk::kRightCtrl);
         EXPECT_EQ(keyOf(s, "direita"), vk::kRight);  // not in the file: kept
       }},
      // Controller bindings; stick actions have none, so they are ignored here.
      {"[controle]\nselect=LT\nx=Nada\nbola=\nanalogico_esq_cima=A\n",
       [](const Settings& s) {
         // A stick action under [controle] changes neither its keyboard key nor any mask.
         EXPECT_EQ(maskOf(s, "select"), pad_button::kLeftTrigger);
         EXPECT_EQ(maskOf(s, "x"), 0);
         EXPECT_EQ(maskOf(s, "bola"), 0);
         EXPECT_EQ(keyOf(s, "analogico_esq_cima"), 'W');
         EXPECT_EQ(keyOf(s, "select"), vk::kTab);
       }},
      // Keys outside their section, sections in another case, unknown sections and keys.
      {"resolucao=3\niso=/antes.iso\nselect=Enter\n[disco]\nresolucao=2\nidioma=en\n[Janela]\nresolucao=4\n"
       "[janela]\nnada=1\nselect=Enter\n[extra]\nselect=Enter\nx=B\n[]\nresolucao=4\n",
       [](const Settings& s) {
         // Keys before any section, keys in the wrong section, "[Janela]" with another case and
         // "[]" are all ignored, so every value stays at its default.
         EXPECT_EQ(s.resolution, 1);
         EXPECT_TRUE(s.iso.empty());
         EXPECT_EQ(s.language, "pt");
         EXPECT_EQ(keyOf(s, "select"), vk::kTab);
         EXPECT_EQ(maskOf(s, "x"), pad_button::kA);
       }},
      // Blanks, comments and lines without "=".
      {"\n   \n# [janela]\n  # resolucao=4\n\t[janela]  \n  resolucao = 3  \nresolucao\n[jogo]\n#minimapa=0\n",
       [](const Settings& s) {
         // Indented "#" lines are comments, blanks around headers, keys and values are trimmed,
         // and a line without "=" is skipped.
         EXPECT_EQ(s.resolution, 3);
         EXPECT_TRUE(s.minimap);
       }},
      // The value runs from the first "=" on.
      {"[disco]\niso = C:\\Jogos\\a=b.iso  \n", [](const Settings& s) { EXPECT_EQ(s.iso, "C:\\Jogos\\a=b.iso"); }},
      // Garbage does not stop the rest of the file.
      {std::string("\x00\xFF\xFE[\n=\n[\n]\n[jogo]\nminimapa=0\n[", 30),
       [](const Settings& s) { EXPECT_FALSE(s.minimap); }},
      {"", [](const Settings& s) { EXPECT_EQ(s.fileText(), defaultsPt().fileText()); }},
  };
  // Each case loads into a fresh Loaded, and the trace shows the file text on failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Loaded loaded(c.text);
    c.check(loaded.s);
  }
}
