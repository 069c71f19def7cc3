// Saving the settings: the old file survives a save that is cut short; the one
// process-wide object; the fields the graphics threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "platform/file_replace.h"
#include "port/run_options.h"
#include "port/settings.h"
#include "support/files.h"
#include "support/temp_dir.h"

using testing_support::fileText;
using testing_support::TempDir;

namespace {

// A settings file saved with a drawing scale of 2.
struct SavedFile {
  TempDir dir;
  Settings s;
  std::string bytes;
  SavedFile() {
    s.iniPath = dir / "velmire.ini";
    s.resolution = 2;
    s.save();
    bytes = fileText(s.iniPath);
  }
};

}  // namespace

TEST(SettingsSave, ASaveCutShortBeforeTheRenameLeavesTheOldFile) {
  SavedFile saved;
  ASSERT_EQ(saved.bytes, saved.s.fileText());

  // The state a crash leaves between writing the new text and the rename: the
  // temporary file holds part of the new text.
  saved.s.resolution = 4;
  const std::string next = saved.s.fileText();
  std::error_code ec;
  ASSERT_TRUE(writeTemporaryFile(saved.s.iniPath, next.substr(0, next.size() / 2), ec)) << ec.message();
  EXPECT_EQ(fileText(saved.s.iniPath), saved.bytes);
  Settings reread;
  reread.load(saved.s.iniPath);
  EXPECT_EQ(reread.resolution, 2);

  // The next save replaces the old file and the leftover temporary file.
  saved.s.save();
  EXPECT_EQ(fileText(saved.s.iniPath), next);
  EXPECT_FALSE(std::filesystem::exists(temporaryFileFor(saved.s.iniPath)));
}

TEST(SettingsSave, ASaveThatCannotWriteLeavesTheOldFile) {
  SavedFile saved;
  // A folder where the temporary file would go: writing the new text fails.
  // (Writing in place would have succeeded and replaced the file.)
  std::filesystem::create_directories(temporaryFileFor(saved.s.iniPath) / "occupied");
  saved.s.resolution = 4;
  saved.s.save();
  EXPECT_EQ(fileText(saved.s.iniPath), saved.bytes);
}

TEST(SettingsSave, ASaveIntoAMissingFolderWritesNothing) {
  TempDir dir;
  Settings s;
  s.iniPath = dir / "missing" / "velmire.ini";
  s.save();
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(SettingsSave, TheTemporaryFileSitsBesideTheTarget) {
  EXPECT_EQ(temporaryFileFor("/jogos/velmire/velmire.ini"), "/jogos/velmire/velmire.ini.tmp");
}

TEST(SettingsSave, WithoutAPathNothingIsWritten) {
  TempDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Settings s;
  s.save();
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The picture format and the frame-rate counter are toggled on the main thread
// while the graphics threads draw with them.
static_assert(std::is_same_v<decltype(Settings::wide), std::atomic<bool>>);
static_assert(std::is_same_v<decltype(Settings::showFps), std::atomic<bool>>);
static_assert(std::atomic<bool>::is_always_lock_free);

TEST(SettingsObject, OneInstanceWithTheDefaults) {
  Settings& first = settings();
  EXPECT_EQ(&first, &settings());
  EXPECT_TRUE(first.iniPath.empty());
  EXPECT_EQ(first.fileText(), [] {
    Settings d;
    d.language = settings().language;
    return d.fileText();
  }());
}

TEST(SettingsObject, WideOptionSetsTheOneObjectAtOnce) {
  settings().wide = false;
  RunOptions options;
  std::string error;
  ASSERT_EQ(parseCommandLine({"--wide", "game.iso"}, options, error), CommandLine::kRun);
  EXPECT_TRUE(settings().wide);
  EXPECT_TRUE(isWideScreen());
  settings().wide = false;
  EXPECT_FALSE(isWideScreen());
}

TEST(SettingsObject, TheFileOverridesWideOnlyWhenItHoldsTheKey) {
  TempDir dir;
  Settings s;
  s.wide = true;  // as --wide leaves it
  s.load(dir.write("without.ini", "[janela]\nresolucao=2\n"));
  EXPECT_TRUE(s.wide);
  s.load(dir.write("with.ini", "[janela]\nproporcao=4:3\n"));
  EXPECT_FALSE(s.wide);
}

TEST(SettingsObject, LanguageAndChangeCallback) {
  const std::string before = settings().language;
  settings().language = "en";
  EXPECT_TRUE(uiIsEnglish());
  settings().language = "pt";
  EXPECT_FALSE(uiIsEnglish());
  settings().language = before;

  EXPECT_FALSE(settingsChanged);
  int calls = 0;
  setSettingsChangedCallback([&calls] { ++calls; });
  ASSERT_TRUE(settingsChanged);
  settingsChanged();
  EXPECT_EQ(calls, 1);
  setSettingsChangedCallback({});
}

TEST(SettingsObject, TrimText) {
  EXPECT_EQ(trimText(" \t\v\f\r\n a b \r\n"), "a b");
  EXPECT_EQ(trimText(" \t "), "");
  EXPECT_EQ(trimText("x"), "x");
}
