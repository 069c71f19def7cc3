#include "port/disc_search.h"

#include "common/utf8_path.h"
#include "port/disc_image.h"
#include "port/settings.h"

namespace {

// The image the settings file names, when that still exists.
std::filesystem::path rememberedImage(const std::filesystem::path& settingsFile) {
  Settings remembered;
  remembered.load(settingsFile);
  if (remembered.iso.empty()) return {};
  std::filesystem::path image = pathFromUtf8(remembered.iso);
  std::error_code ec;
  return std::filesystem::exists(image, ec) ? image : std::filesystem::path();
}

// Keeps the player's choice for the next start; every other setting in the
// file stays as it was.
void rememberImage(const std::filesystem::path& settingsFile, const std::filesystem::path& image) {
  Settings file;
  file.load(settingsFile);
  file.iso = utf8FromPath(image);
  file.iniPath = settingsFile;
  file.save();
}

}  // namespace

bool searchDiscImage(const RunOptions& options, const std::filesystem::path& settingsFile,
                     const DiscImageDialog& chooseImage, std::filesystem::path& image, std::string& error) {
  image = options.imagePath;
  if (!image.empty()) return true;
  const bool window = !options.headless;
  if (window) {
    image = rememberedImage(settingsFile);
    if (!image.empty()) return true;
  }
  std::error_code ec;
  image = findDiscImage(ec);
  if (ec) {
    error = "cannot search for a disc image: " + ec.message();
    return false;
  }
  if (!image.empty() || !window) return true;
  image = chooseImage();
  if (!image.empty()) rememberImage(settingsFile, image);
  return true;
}
