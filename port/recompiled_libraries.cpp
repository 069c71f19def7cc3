#include "port/recompiled_libraries.h"

#include <cstdio>
#include <system_error>

#include "common/utf8_path.h"
#include "platform/library.h"
#include "recomp/runtime.h"

namespace {

using CollectEntries = void (*)(std::vector<rc::Entry>&);
using ReadStamp = rc::Stamp (*)();

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool sameStamp(const rc::Stamp& a, const rc::Stamp& b) {
  return a.version == b.version && a.cpuStateSize == b.cpuStateSize && a.cpuSize == b.cpuSize &&
         a.memorySize == b.memorySize;
}

}  // namespace

RecompiledLibraries::RecompiledLibraries(std::filesystem::path programFolder) : folder(std::move(programFolder)) {
  const std::string suffix = platform::kLibrarySuffix;
  table = {{
      {"velmire_game" + suffix, ""},
      {"velmire_game_vu" + suffix, "velmire_game_vu.ready"},
      {"velmire_game_hot" + suffix, "velmire_game_hot.ready"},
      {"velmire_game_cold" + suffix, "velmire_game_cold.ready"},
  }};
}

std::filesystem::path RecompiledLibraries::libraryPath(const std::string& name) const { return folder / name; }

bool RecompiledLibraries::load(RecompiledLibrary& library) {
  const std::filesystem::path path = libraryPath(library.file);
  std::string reason;
  void* handle = platform::openLibrary(path, reason);
  if (handle == nullptr) {
    std::printf("cannot load %s: %s\n", utf8FromPath(path).c_str(), reason.c_str());
    return false;
  }
  const auto stamp = reinterpret_cast<ReadStamp>(platform::librarySymbol(handle, "velmireStamp"));
  if (stamp == nullptr || !sameStamp(stamp(), rc::kStamp)) {
    // Kept open (never unloaded) but unused: its code would read the
    // processor at other offsets.
    std::printf("skipping %s: built for another version of velmire\n", library.file.c_str());
    return false;
  }
  library.handle = handle;
  return true;
}

void RecompiledLibraries::appendEntries(const RecompiledLibrary& library, std::vector<rc::Entry>& out) {
  if (const auto collect = reinterpret_cast<CollectEntries>(platform::librarySymbol(library.handle, "velmireRecompiled"))) {
    collect(out);
  }
}

void RecompiledLibraries::loadRecompiledLibraries() {
  if (loadedAtStart) return;
  loadedAtStart = true;
  for (RecompiledLibrary& library : table) {
    if (fileExists(libraryPath(library.file))) load(library);
  }
}

void RecompiledLibraries::collectRecompiledEntries(std::vector<rc::Entry>& out) {
  loadRecompiledLibraries();
  for (const RecompiledLibrary& library : table) {
    if (library.handle != nullptr) appendEntries(library, out);
  }
}

bool RecompiledLibraries::loadReadyLibraries(std::vector<rc::Entry>& out) {
  bool loaded = false;
  for (RecompiledLibrary& library : table) {
    if (library.handle != nullptr || library.marker.empty() || !fileExists(libraryPath(library.marker))) continue;
    // A marker without a usable library is tried again at the next pickup.
    if (!fileExists(libraryPath(library.file)) || !load(library)) continue;
    appendEntries(library, out);
    loaded = true;
  }
  return loaded;
}
