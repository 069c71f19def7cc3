/*
 * Reads the memory-card icon model from a fixed place in FILEDATA.BIN, renders it once per
 * framing, box-filters the renders to four sizes and writes the encoded images as one icon file.
 * makeIcon runs these steps in order and stops at the first failure, setting a message;
 * iconPathFor and iconPath only build the file's path beside the program.
 */
#include "extras/make_icon.h"

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/utf8_path.h"
#include "disc/iso9660.h"
#include "extras/icon_file.h"
#include "extras/icon_image.h"
#include "extras/icon_model.h"
#include "extras/icon_render.h"
#include "platform/file_replace.h"
#include "platform/system.h"

namespace {

constexpr const char* kIconFileName = "morvaine.ico";

// Where the release keeps its memory-card icon inside FILEDATA.BIN.
constexpr const char* kFileData = "FILEDATA.BIN";
constexpr u32 kIconSector = 435;
constexpr size_t kIconOffset = 256;
constexpr size_t kIconModelSize = 77'058;
// The sectors that cover the model counted from the start of its first sector: (256 + 77,058 +
// 2,047) / 2,048 = 38, with 2,048-byte sectors.
constexpr u32 kIconReadSectors = (kIconOffset + kIconModelSize + Iso9660::kSectorSize - 1) / Iso9660::kSectorSize;
// The smallest FILEDATA.BIN that holds the whole model: 435 × 2,048 + 256 + 77,058 = 968,194
// bytes.
constexpr u64 kFileDataMinSize = u64(kIconSector) * Iso9660::kSectorSize + kIconOffset + kIconModelSize;
static_assert(kIconReadSectors == 38 && kFileDataMinSize == 968'194);

// The four images of the file, largest first, each from the render that suits
// it: the small ones show only the top of the model, to stay legible.
struct IconSize {
  int side;
  IconFraming framing;
};
constexpr std::array<IconSize, 4> kIconSizes = {{
    {256, IconFraming::kWhole},
    {48, IconFraming::kWhole},
    {32, IconFraming::kClose},
    {16, IconFraming::kClose},
}};

}  // namespace

std::filesystem::path iconPathFor(const std::filesystem::path& program) {
  return program.parent_path() / kIconFileName;
}

std::filesystem::path iconPath() {
  std::error_code ec;
  const std::filesystem::path program = platform::programPath(ec);
  if (ec || program.empty()) return {};
  return iconPathFor(program);
}

bool makeIcon(Iso9660& iso, const std::filesystem::path& path, std::string& message) {
  const std::optional<Iso9660::File> fileData = iso.lookup(kFileData);
  if (!fileData || fileData->size < kFileDataMinSize) {
    message = "FILEDATA.BIN not found on the disc";
    return false;
  }
  // Whole sectors are read, but parsing looks only at the 77,058 bytes from offset 256.
  std::vector<u8> sectors(size_t(kIconReadSectors) * Iso9660::kSectorSize, 0);
  const u64 first = u64(fileData->lba) + kIconSector;
  // The sum is taken in 64 bits, so a start past the 32-bit sector range fails instead of
  // wrapping.
  if (first > std::numeric_limits<u32>::max() || !iso.readSectors(u32(first), kIconReadSectors, sectors.data())) {
    message = "could not read the disc";
    return false;
  }

  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
  if (!parseIconModel(std::span(sectors).subspan(kIconOffset, kIconModelSize), vertices, texels)) {
    message = "the memory card icon was not found on the disc";
    return false;
  }

  const IconImage whole = renderIcon(vertices, texels, IconFraming::kWhole);
  const IconImage close = renderIcon(vertices, texels, IconFraming::kClose);
  std::vector<IconFileImage> images;
  for (const IconSize& size : kIconSizes) {
    const IconImage& render = size.framing == IconFraming::kWhole ? whole : close;
    // The factor is integer division: 256 gives 4, 32 gives 32 and 16 gives 64. For 48 it is 21,
    // which yields 48 pixels with 16 source rows and columns dropped.
    images.push_back({size.side, encodeIconImage(boxDownscale(render, kIconRenderSize / size.side))});
  }

  const std::vector<u8> bytes = iconFileBytes(images);
  std::error_code ec;
  if (!replaceFileContents(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ec)) {
    message = "could not write " + utf8FromPath(path);
    return false;
  }
  return true;
}
