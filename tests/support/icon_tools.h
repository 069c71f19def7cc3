#pragma once
// Outside readers of icon files: icoutils' icotool lists and extracts the
// images, ImageMagick identifies them, reads pixels and compares pictures.
// Their paths come from the fixture list image-tools.txt.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/reference_tools.h"

namespace testing_support {

// What `icotool -l` says of a file of the four images at 32 bits.
inline constexpr const char* kFourIconEntries =
    "--icon --index=1 --width=256 --height=256 --bit-depth=32 --palette-size=0\n"
    "--icon --index=2 --width=48 --height=48 --bit-depth=32 --palette-size=0\n"
    "--icon --index=3 --width=32 --height=32 --bit-depth=32 --palette-size=0\n"
    "--icon --index=4 --width=16 --height=16 --bit-depth=32 --palette-size=0\n";

class IconTools {
public:
  IconTools()
      : icotool_(tool("icotool")), identify_(tool("identify")), convert_(tool("convert")), compare_(tool("compare")) {}

  std::string listing(const std::filesystem::path& icon) const {
    return commandOutput(shellQuote(icotool_) + " -l " + shellQuote(icon.string()) + " 2>&1");
  }

  std::string identify(const std::filesystem::path& icon) const {
    return commandOutput(shellQuote(identify_) + " -format '%m %wx%h\\n' " + shellQuote(icon.string()) + " 2>&1");
  }

  // The images as PNG files, in the file's order.
  std::vector<std::filesystem::path> extract(const std::filesystem::path& icon,
                                             const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    commandOutput(shellQuote(icotool_) + " -x -o " + shellQuote(folder.string()) + " " + shellQuote(icon.string()) +
                  " 2>&1");
    std::vector<std::filesystem::path> pngs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) pngs.push_back(entry.path());
    // Named <name>_<index>_<size>.png.
    auto index = [](const std::filesystem::path& p) {
      const std::string name = p.stem().string();
      const size_t first = name.rfind('_', name.rfind('_') - 1);
      return std::stoi(name.substr(first + 1));
    };
    std::sort(pngs.begin(), pngs.end(), [&](const auto& a, const auto& b) { return index(a) < index(b); });
    return pngs;
  }

  // ImageMagick's own drawing of the square icon's 256 image.
  std::filesystem::path goldenSquare(const std::filesystem::path& png) const {
    commandOutput(shellQuote(convert_) +
                  " -size 256x256 xc:none -fill 'srgb(140,0,0)' -draw 'rectangle 64,64 191,191' " +
                  shellQuote("png32:" + png.string()) + " 2>&1");
    return png;
  }

  // `compare -metric AE`: the count of pixels that differ.
  std::string differingPixels(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return commandOutput(shellQuote(compare_) + " -metric AE " + shellQuote(a.string()) + " " +
                         shellQuote(b.string()) + " null: 2>&1");
  }

  // The pixel as ImageMagick reads it, such as "srgba(140,0,0,1)".
  std::string pixel(const std::filesystem::path& png, int x, int y) const {
    return commandOutput(shellQuote(convert_) + " " + shellQuote(png.string()) + " -format '%[pixel:p{" +
                         std::to_string(x) + "," + std::to_string(y) + "}]' info: 2>&1");
  }

private:
  static std::string tool(const std::string& name) {
    return listedTool(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "image-tools.txt", name);
  }

  std::string icotool_, identify_, convert_, compare_;
};

}  // namespace testing_support
