// Making the program's icon from a disc: where the model is read, the messages
// of every failure, the file written whole, and the result as icoutils and
// ImageMagick see it.
#include "extras/make_icon.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "disc/iso9660.h"
#include "support/files.h"
#include "support/icon_disc.h"
#include "support/icon_model.h"
#include "support/icon_tools.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fileBytes;
using testing_support::fileDataWith;
using testing_support::fileText;
using testing_support::iconDisc;
using testing_support::squareIconModel;
using testing_support::TempDir;

namespace {

// The outcome of one makeIcon call: what it returned and the message it left.
struct Made {
  bool ok = false;
  std::string message;
};

// Opens the image as ISO 9660 and fails the test if it will not open, then runs makeIcon on it.
Made makeFrom(const std::filesystem::path& image, const std::filesystem::path& out) {
  Iso9660 iso;
  std::string error;
  EXPECT_TRUE(iso.open(image, error)) << error;
  Made made;
  made.ok = makeIcon(iso, out, made.message);
  return made;
}

// The disc of the square model, built once.
const std::filesystem::path& squareDisc() {
  // Static, so the folder and the disc built in it last for the whole run and are shared by every
  // test that asks for the square's disc.
  static const TempDir dir;
  static const std::filesystem::path disc = iconDisc(dir, fileDataWith(squareIconModel().bytes()));
  return disc;
}

// The size of a four-image icon file: 70 bytes of header and directory, then bitmaps of 270,376,
// 9,640, 4,264 and 1,128 bytes for sides 256, 48, 32 and 16.
constexpr size_t kIconFileSize = 285'478;

}  // namespace

TEST(MakeIcon, DrawsTheSquareAsTheOutsideToolsSeeIt) {
  TempDir dir;
  const std::filesystem::path out = dir.write("out.ico", "an older icon");  // replaced
  const Made made = makeFrom(squareDisc(), out);
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(std::filesystem::file_size(out), kIconFileSize);
  // No temporary file is left beside the icon after success.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.ico.tmp"));

  const testing_support::IconTools tools;
  EXPECT_EQ(tools.listing(out), testing_support::kFourIconEntries);
  EXPECT_EQ(tools.identify(out), "ICO 256x256\nICO 48x48\nICO 32x32\nICO 16x16\n");
  const std::vector<std::filesystem::path> pngs = tools.extract(out, dir / "png");
  ASSERT_EQ(pngs.size(), 4u);
  // The square's shade is 0.55 of pure red, which is 140.25 of 255 and rounds to 140.
  EXPECT_EQ(tools.pixel(pngs[0], 128, 128), "srgba(140,0,0,1)");
  EXPECT_EQ(tools.pixel(pngs[0], 0, 0), "srgba(0,0,0,0)");
  EXPECT_EQ(tools.differingPixels(pngs[0], tools.goldenSquare(dir / "golden.png")), "0");
}

TEST(MakeIcon, AModelWithoutVerticesGivesATransparentIcon) {
  TempDir dir;
  const std::filesystem::path disc = iconDisc(dir, fileDataWith(testing_support::IconModelBytes{}.bytes()));
  const Made made = makeFrom(disc, dir / "empty.ico");
  ASSERT_TRUE(made.ok) << made.message;
  const std::vector<u8> file = fileBytes(dir / "empty.ico");
  ASSERT_EQ(file.size(), kIconFileSize);
  // The 256 image: every pixel 0, every mask bit of a pixel set.
  const size_t pixels = 70 + 40, mask = pixels + 256 * 256 * 4;
  // The 256 image's pixels start after the 70 bytes of header and directory and its own 40-byte
  // bitmap header. Its mask is 256 rows of 32 bytes, or 256 bits each.
  EXPECT_TRUE(std::all_of(file.begin() + pixels, file.begin() + mask, [](u8 b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(file.begin() + mask, file.begin() + mask + 256 * 32, [](u8 b) { return b == 0xFF; }));
}

TEST(MakeIcon, EachFailureHasItsMessage) {
  TempDir dir;
  // An image cut inside the 38 sectors of the model.
  const std::filesystem::path cut = dir / "cut.iso";
  // Cuts a copy, so the shared square disc stays whole for the other tests.
  std::filesystem::copy_file(squareDisc(), cut);
  {
    Iso9660 iso;
    std::string error;
    ASSERT_TRUE(iso.open(cut, error));
    // The size is in 2048-byte sectors counted from FILEDATA.BIN's first sector. The block ends
    // this Iso9660 before the cases open the cut image.
    std::filesystem::resize_file(cut, (u64(iso.lookup("FILEDATA.BIN")->lba) + 435 + 30) * 2048);
  }
  testing_support::IconModelBytes badMagic = squareIconModel();
  badMagic.magic = 0x00020000;
  struct Case {
    const char* what;
    std::filesystem::path disc;
    std::string message;
  };
  // A FILEDATA.BIN one byte under kFileDataSize gets the same message as one that is missing from
  // the root.
  const Case cases[] = {
      {"FILEDATA.BIN only in a folder", testing_support::fixture("demo.iso"), "FILEDATA.BIN not found on the disc"},
      {"FILEDATA.BIN one byte short",
       iconDisc(dir, fileDataWith(squareIconModel().bytes(), testing_support::kFileDataSize - 1), "short.iso"),
       "FILEDATA.BIN not found on the disc"},
      {"image cut", cut, "could not read the disc"},
      {"bad magic", iconDisc(dir, fileDataWith(badMagic.bytes()), "magic.iso"),
       "the memory card icon was not found on the disc"},
  };
  for (const Case& c : cases) {
    const Made made = makeFrom(c.disc, dir / "out.ico");
    EXPECT_FALSE(made.ok) << c.what;
    EXPECT_EQ(made.message, c.message) << c.what;
    // Every failure must leave no icon behind, even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ico")) << c.what;
  }
}

TEST(MakeIcon, AMissingFolderIsNotWrittenAndLeavesNothing) {
  TempDir dir;
  // A folder, named in UTF-8, that is never created. The write must neither create it nor leave
  // anything else in dir.
  const std::filesystem::path folder = dir / "pasta a\xC3\xA7\xC3\xA3o";  // "pasta ação"
  const std::filesystem::path out = folder / "icon.ico";
  const Made made = makeFrom(squareDisc(), out);
  EXPECT_FALSE(made.ok);
  EXPECT_EQ(made.message, "could not write " + out.string());
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MakeIcon, AnOlderIconStaysWholeWhenTheNewOneCannotBeWritten) {
  TempDir dir;
  const std::filesystem::path out = dir.write("morvaine.ico", "the older icon");
  // The temporary file's name is taken by a folder that cannot be removed.
  dir.write("morvaine.ico.tmp/keep", "x");
  Made made = makeFrom(squareDisc(), out);
  EXPECT_FALSE(made.ok);
  EXPECT_EQ(made.message, "could not write " + out.string());
  // The failed write leaves the older icon's text untouched.
  EXPECT_EQ(fileText(out), "the older icon");

}

TEST(MakeIcon, TheIconLivesBesideTheProgram) {
  // The icon's name is fixed, whatever the program's own name and extension, and only the folder
  // comes from the program's path.
  EXPECT_EQ(iconPathFor("/a/b/velmire"), std::filesystem::path("/a/b/morvaine.ico"));
  EXPECT_EQ(iconPathFor("/a/b/velmire.exe"), std::filesystem::path("/a/b/morvaine.ico"));
  // Compared against the folder of the running executable as /proc/self/exe gives it.
  EXPECT_EQ(iconPath(), std::filesystem::canonical("/proc/self/exe").parent_path() / "morvaine.ico");
}
