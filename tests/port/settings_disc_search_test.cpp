// Where the disc image comes from in window mode: the image the settings file
// remembers, the folder search, then the dialog, whose choice the file keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "port/disc_search.h"
#include "port/settings.h"
#include "support/process.h"
#include "support/files.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::fileText;
using testing_support::TempDir;

namespace {

// A working folder in a temporary folder tree of its own, where the program's
// folder search starts; the build tree, and an image a player keeps above it,
// stay out of the search.
class SearchFolder {
public:
  SearchFolder() : path_(tree_ / "work") {
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~SearchFolder() { std::filesystem::current_path(previous_); }
  SearchFolder(const SearchFolder&) = delete;
  SearchFolder& operator=(const SearchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  TempDir tree_;
  std::filesystem::path path_, previous_;
};

// Stands in for the open-file dialog: answers with a fixed path and counts calls.
struct DialogDouble {
  std::filesystem::path answer;
  int calls = 0;
  DiscImageDialog dialog() {
    return [this] {
      ++calls;
      return answer;
    };
  }
};

struct Search {
  std::filesystem::path image;
  bool ok = false;
  std::string error;
};

Search search(const RunOptions& options, const std::filesystem::path& ini, DialogDouble& dialog) {
  Search s;
  s.ok = searchDiscImage(options, ini, dialog.dialog(), s.image, s.error);
  return s;
}

RunOptions windowMode() { return RunOptions{}; }

RunOptions headless() {
  RunOptions o;
  o.headless = true;
  return o;
}

}  // namespace

TEST(DiscSearch, TheRememberedImageComesBeforeTheFolderSearch) {
  SearchFolder cwd;
  std::filesystem::copy_file(fixture("demo.iso"), cwd.path() / "found.iso");
  TempDir dir;
  const auto remembered = dir / "Morvaine – ação.iso";
  std::filesystem::copy_file(fixture("demo.iso"), remembered);
  const auto ini = dir.write("velmire.ini", "[disco]\niso=" + remembered.string() + "\n");
  DialogDouble dialog;

  Search r = search(windowMode(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image, remembered);
  EXPECT_EQ(dialog.calls, 0);

  // Without a window the settings file is not read.
  r = search(headless(), ini, dialog);
  EXPECT_EQ(r.image.filename(), "found.iso");
}

TEST(DiscSearch, ARememberedImageThatIsGoneFallsThroughToTheSearch) {
  SearchFolder cwd;
  std::filesystem::copy_file(fixture("demo.iso"), cwd.path() / "found.iso");
  TempDir dir;
  const auto ini = dir.write("velmire.ini", "[disco]\niso=" + (dir / "deleted.iso").string() + "\n");
  DialogDouble dialog;
  Search r = search(windowMode(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image.filename(), "found.iso");
  EXPECT_EQ(dialog.calls, 0);
}

// A path an editor saved in a legacy code page is no UTF-8: it names no image
// (Windows could not even convert it), so the folder search decides.
TEST(DiscSearch, ARememberedPathThatIsNotUtf8FallsThroughToTheSearch) {
  SearchFolder cwd;
  std::filesystem::copy_file(fixture("demo.iso"), cwd.path() / "found.iso");
  TempDir dir;
  const std::string latin1Name = "a\xE7\xE3o.iso";  // "ação" in ISO 8859-1
  std::filesystem::copy_file(fixture("demo.iso"), dir / latin1Name);
  const auto ini = dir.write("velmire.ini", "[disco]\niso=" + (dir / latin1Name).string() + "\n");
  DialogDouble dialog;
  Search r = search(windowMode(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image.filename(), "found.iso");
  EXPECT_EQ(dialog.calls, 0);
}

TEST(DiscSearch, WithNothingFoundTheDialogsChoiceIsUsedAndRemembered) {
  SearchFolder cwd;
  TempDir dir;
  const std::string before =
      "[disco]\niso=" + (dir / "deleted.iso").string() + "\n[janela]\nresolucao=3\n[teclado]\nselect=M\n";
  const auto ini = dir.write("velmire.ini", before);
  DialogDouble dialog{dir / "chosen.iso"};

  Search r = search(windowMode(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image, dir / "chosen.iso");
  EXPECT_EQ(dialog.calls, 1);

  // The file now names the choice and keeps the other settings.
  Settings s;
  s.load(ini);
  EXPECT_EQ(s.iso, (dir / "chosen.iso").string());
  EXPECT_EQ(s.resolution, 3);
  EXPECT_EQ(s.keyboardKeys[0], 'M');
}

TEST(DiscSearch, WithoutASettingsFileTheDialogsChoiceStartsOne) {
  SearchFolder cwd;
  TempDir dir;
  DialogDouble dialog{dir / "chosen.iso"};
  Search r = search(windowMode(), dir / "velmire.ini", dialog);
  EXPECT_EQ(r.image, dir / "chosen.iso");
  Settings s;
  s.load(dir / "velmire.ini");
  EXPECT_EQ(s.iso, (dir / "chosen.iso").string());
  Settings defaults;
  defaults.iso = s.iso;
  EXPECT_EQ(fileText(dir / "velmire.ini"), defaults.fileText());
}

TEST(DiscSearch, ACancelledDialogLeavesNoImageAndTheFileAlone) {
  SearchFolder cwd;
  TempDir dir;
  const std::string before = "[disco]\niso=\n[janela]\nresolucao=3\n";
  const auto ini = dir.write("velmire.ini", before);
  DialogDouble dialog;  // answers an empty path, as on cancel
  Search r = search(windowMode(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.image.empty());
  EXPECT_EQ(dialog.calls, 1);
  EXPECT_EQ(fileText(ini), before);
}

TEST(DiscSearch, HeadlessNeitherReadsTheFileNorAsks) {
  SearchFolder cwd;
  TempDir dir;
  const auto remembered = dir / "remembered.iso";
  std::filesystem::copy_file(fixture("demo.iso"), remembered);
  const std::string before = "[disco]\niso=" + remembered.string() + "\n";
  const auto ini = dir.write("velmire.ini", before);
  DialogDouble dialog{dir / "chosen.iso"};
  Search r = search(headless(), ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.image.empty());
  EXPECT_EQ(dialog.calls, 0);
  EXPECT_EQ(fileText(ini), before);
}

TEST(DiscSearch, TheCommandLineComesFirst) {
  SearchFolder cwd;
  std::filesystem::copy_file(fixture("demo.iso"), cwd.path() / "found.iso");
  TempDir dir;
  const auto remembered = dir / "remembered.iso";
  std::filesystem::copy_file(fixture("demo.iso"), remembered);
  const auto ini = dir.write("velmire.ini", "[disco]\niso=" + remembered.string() + "\n");
  RunOptions options;
  options.imagePath = "given.iso";  // need not exist: opening it reports the error
  DialogDouble dialog;
  Search r = search(options, ini, dialog);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image, "given.iso");
  EXPECT_EQ(dialog.calls, 0);
}
