// Settings files that the program did not write: saved by editors with other
// line ends and a byte-order mark, or by another ini writer.
#include <gtest/gtest.h>

#include "port/settings.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::TempDir;

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TEST(SettingsOtherWriters, LineEndsAndByteOrderMarksReadAlike) {
  const std::string lf =
      "# escrito a mao\n"
      "[disco]\n"
      "iso=/jogos/morvaine.iso\n"
      "\n"
      "[janela]\n"
      "resolucao=2\n"
      "proporcao=16:9\n"
      "[teclado]\n"
      "select=M\n"
      "[controle]\n"
      "select=Y\n";
  const std::string variants[] = {
      lf,
      replaceAll(lf, "\n", "\r\n"),
      std::string(kByteOrderMark) + lf,
      std::string(kByteOrderMark) + replaceAll(lf, "\n", "\r\n"),
      // A mark in front of a later line (files pasted together) is dropped as well.
      replaceAll(lf, "[janela]", std::string(kByteOrderMark) + "[janela]"),
      // Blanks and tabs around everything.
      replaceAll(replaceAll(lf, "\n", " \t\r\n\t "), "=", " \t= "),
      // A last line without its line end.
      lf.substr(0, lf.size() - 1),
  };
  for (const std::string& text : variants) {
    SCOPED_TRACE(text);
    TempDir dir;
    Settings s;
    s.load(dir.write("velmire.ini", text));
    EXPECT_EQ(s.iso, "/jogos/morvaine.iso");
    EXPECT_EQ(s.resolution, 2);
    EXPECT_TRUE(s.wide);
    EXPECT_EQ(s.keyboardKeys[0], 'M');
    EXPECT_EQ(s.padButtonMasks[0], pad_button::kY);
  }
}

TEST(SettingsOtherWriters, PythonConfigparserFile) {
  // Written at build time by Python's configparser: "key = value", LF line
  // ends, no comments, a [DEFAULT] section first, an empty value as "key = ".
  Settings s;
  s.language = "pt";
  s.load(fixture("settings-configparser.ini"));
  EXPECT_EQ(s.iso, "/jogos/Morvaine – Orvenhal/imagem ação.iso");
  EXPECT_TRUE(s.fullScreen);
  EXPECT_EQ(s.windowWidth, 1280);
  EXPECT_EQ(s.windowHeight, 720);
  EXPECT_TRUE(s.wide);
  EXPECT_EQ(s.resolution, 3);
  EXPECT_FALSE(s.showFps);
  EXPECT_EQ(s.language, "en");
  EXPECT_FALSE(s.attackTurn || s.sprint || s.textureFiltering || s.fastLoading || s.minimap || s.mouseCamera);
  EXPECT_EQ(s.mouseSensitivity, 8);
  EXPECT_TRUE(s.invertVertical);
  const std::array<u8, kActionCount> keys = {
      'M',     vk::kShift, 0,   vk::kEnter, vk::kUp, vk::kRight,       vk::kDown, vk::kLeft,
      '1',     '2',        'Q', 'F',        'E',     vk::kRightButton, vk::kOem1, 200,
      vk::kUp, 'S',        'A', 'D',        'I',     'K',              'J',       'L'};
  EXPECT_EQ(s.keyboardKeys, keys);
  const std::array<u16, kButtonActionCount> masks = {
      0,                        pad_button::kLeftThumb,    pad_button::kRightThumb,   pad_button::kStart,
      pad_button::kUp,          pad_button::kRight,        pad_button::kDown,         pad_button::kLeft,
      pad_button::kLeftTrigger, pad_button::kRightTrigger, pad_button::kLeftShoulder, pad_button::kRightShoulder,
      pad_button::kY,           pad_button::kA,            pad_button::kB,            pad_button::kX};
  EXPECT_EQ(s.padButtonMasks, masks);
}
