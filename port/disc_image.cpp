/*
 * Finds a disc image by walking up from the working folder, then checks an opened image. It reads
 * SYSTEM.CNF's BOOT2 value, looks that path up in the image and requires it to contain
 * kBootFileName. readBootFile takes the BootFile that checkDisc returns. Failures put text for the
 * player in error, and listing failures set ec.
 */
#include "port/disc_image.h"

#include <algorithm>
#include <string_view>

#include "common/utf8_path.h"
#include "ee/memory.h"

// Both messages give the same text twice, in English and then in Portuguese, separated by a blank
// line.
const char* const kNoImageMessage =
    "No disc image of the game was found. Put the ISO of your Morvaine: Orvenhal disc (QRMT-58219) in the velmire "
    "folder or one above it, or run Setup.bat.\n\n"
    "Nenhuma imagem do jogo encontrada. Coloque a ISO do seu disco de Morvaine: Orvenhal (QRMT-58219) na pasta do "
    "velmire ou em uma acima dela, ou rode o Setup.bat.";

const char* const kWrongDiscMessage =
    "This disc image is not Morvaine: Orvenhal for Europe (QRMT-58219), the only version this port runs.\n\n"
    "Esta imagem nao e Morvaine: Orvenhal europeu (QRMT-58219), a unica versao que este port roda.";

namespace fs = std::filesystem;

namespace {

// The extension is the name from its last dot on, so a file named exactly
// ".iso" is an image too (path::extension() gives such a name none).
bool hasIsoExtension(const fs::path& file) {
  // The native string type serves both narrow and wide paths. The comparison is case-sensitive, so
  // "GAME.ISO" is not matched.
  static const fs::path::string_type kIso = fs::path(".iso").native();
  const fs::path::string_type name = file.filename().native();
  // Example: "disc.iso" has its dot at 4 and matches; "disc.iso.bak" is judged by ".bak" and
  // fails.
  const size_t dot = name.rfind('.');
  return dot != fs::path::string_type::npos && name.compare(dot, fs::path::string_type::npos, kIso) == 0;
}

}  // namespace

std::filesystem::path findDiscImage(std::error_code& ec) {
  fs::path folder = fs::current_path(ec);
  if (ec) return {};
  for (;;) {
    // A fixed order (by name) so that the choice among several images is stable.
    std::vector<fs::path> isos;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code for the type check, so an entry whose type cannot be read is skipped
      // rather than ending the search.
      std::error_code typeError;
      if (hasIsoExtension(it->path()) && it->is_regular_file(typeError)) isos.push_back(it->path());
    }
    if (ec) return {};
    // The smallest path wins, so "a.iso" is taken over "b.iso".
    if (!isos.empty()) return *std::min_element(isos.begin(), isos.end());
    fs::path parent = folder.parent_path();
    // A root is its own parent, which ends the walk.
    if (parent == folder) return {};
    folder = parent;
  }
}

std::string bootPathFromSystemCnf(std::span<const u8> bytes) {
  constexpr size_t kShortest = 5;
  // Five is the length of "BOOT2"; anything shorter cannot hold it.
  if (bytes.size() < kShortest) return {};
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t at = text.find("BOOT2");
  if (at == std::string_view::npos) return {};
  // Example: "BOOT2 = cdrom0:\\MAIN.ELF;1\r\n" gives "cdrom0:\\MAIN.ELF;1". The first "BOOT2"
  // anywhere in the text counts, and a value with no line end runs to the end.
  text.remove_prefix(at + 5);
  size_t value = text.find_first_not_of(" =\t");
  if (value == std::string_view::npos) return {};
  text.remove_prefix(value);
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

std::optional<BootFile> checkDisc(Iso9660& iso, const std::filesystem::path& image, std::string& error) {
  std::string bootPath;
  // A missing or oversized SYSTEM.CNF leaves bootPath empty for the lookup below.
  if (auto cnf = iso.lookup("SYSTEM.CNF"); cnf && cnf->size <= kMaxSystemCnfSize)
    bootPath = bootPathFromSystemCnf(iso.readFile(*cnf));
  auto boot = iso.lookup(bootPath);
  if (!boot) {
    const std::string name = utf8FromPath(image.filename());
    error = name + " is not a PS2 disc image.\n\n" + name + " nao e uma imagem de disco de PS2.";
    return std::nullopt;
  }
  // This runs after the existence test, so a readable PS2 image of another release gets the
  // wrong-disc message and anything else gets the generic one.
  if (bootPath.find(kBootFileName) == std::string::npos) {
    error = kWrongDiscMessage;
    return std::nullopt;
  }
  return BootFile{bootPath, *boot};
}

std::optional<std::vector<u8>> readBootFile(Iso9660& iso, const BootFile& boot, std::string& error) {
  // The size is tested before any read, so a huge file is never loaded.
  if (boot.file.size > Memory::kRamSize) {
    error = "not a loadable ELF";
    return std::nullopt;
  }
  return iso.readFile(boot.file);
}
