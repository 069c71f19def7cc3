/*
 * Loads the recompiled code libraries from the program folder, checks each against the build
 * stamp, and gathers the entry and VU block records they export. A fixed table lists four
 * libraries. The first has no marker; each of the others can also be loaded later by
 * loadReadyLibraries once its ready marker file appears. A handle is kept only when the stamp
 * matches, and every collection skips libraries without one.
 */
#include "port/recompiled_libraries.h"

#include <cstdio>
#include <system_error>

#include "common/utf8_path.h"
#include "ee/vu_blocks.h"
#include "platform/library.h"
#include "recomp/runtime.h"

namespace {

using ReadStamp = rc::Stamp (*)();

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Calls the library's export `name` (a function that appends its records to
// a vector of the program's) when the library has it.
template <typename Record>
void appendExported(const RecompiledLibrary& library, const char* name, std::vector<Record>& out) {
  using Collect = void (*)(std::vector<Record>&);
  // The symbol is called as a function that takes the vector; a library without the export adds
  // nothing.
  if (const auto collect = reinterpret_cast<Collect>(platform::librarySymbol(library.handle, name))) collect(out);
}

constexpr const char* kEntriesExport = "velmireRecompiled";
constexpr const char* kVuBlocksExport = "velmireVuBlocks";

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
  // On failure, reason holds the platform's message, which is printed with the path.
  void* handle = platform::openLibrary(path, reason);
  if (handle == nullptr) {
    std::printf("cannot load %s: %s\n", utf8FromPath(path).c_str(), reason.c_str());
    return false;
  }
  const auto stamp = reinterpret_cast<ReadStamp>(platform::librarySymbol(handle, "velmireStamp"));
  // A library without the stamp export counts as a mismatch.
  if (stamp == nullptr || stamp() != rc::kStamp) {
    // Kept open (never unloaded) but unused: its code would read the
    // processor at other offsets.
    std::printf("skipping %s: built for another version of velmire\n", library.file.c_str());
    return false;
  }
  library.handle = handle;
  return true;
}

void RecompiledLibraries::loadRecompiledLibraries() {
  // Runs once, so the collect calls never retry a failed library; only loadReadyLibraries tries
  // again, and only for libraries with a marker.
  if (loadedAtStart) return;
  loadedAtStart = true;
  for (RecompiledLibrary& library : table) {
    // A missing file is skipped silently; a file that fails to load prints a line and keeps a null
    // handle.
    if (fileExists(libraryPath(library.file))) load(library);
  }
}

template <typename Record>
void RecompiledLibraries::collectExported(const char* name, std::vector<Record>& out) {
  // The first collection loads the table before reading it.
  loadRecompiledLibraries();
  for (const RecompiledLibrary& library : table) {
    if (library.handle != nullptr) appendExported(library, name, out);
  }
}

void RecompiledLibraries::collectRecompiledEntries(std::vector<rc::Entry>& out) { collectExported(kEntriesExport, out); }

void RecompiledLibraries::collectVuBlocks(std::vector<VuBlockEntry>& out) { collectExported(kVuBlocksExport, out); }

bool RecompiledLibraries::loadReadyLibraries(std::vector<rc::Entry>& out) {
  bool loaded = false;
  for (RecompiledLibrary& library : table) {
    // Only libraries not yet loaded whose marker file now exists; the first library has no marker
    // and is never picked up here.
    if (library.handle != nullptr || library.marker.empty() || !fileExists(libraryPath(library.marker))) continue;
    // A marker without a usable library is tried again at the next pickup.
    if (!fileExists(libraryPath(library.file)) || !load(library)) continue;
    // Entries go to the caller's vector, while blocks go straight to addVuBlocks below.
    appendExported(library, kEntriesExport, out);
    // Both units see a late library's blocks from their next run.
    std::vector<VuBlockEntry> blocks;
    appendExported(library, kVuBlocksExport, blocks);
    if (!blocks.empty()) addVuBlocks(blocks);
    loaded = true;
  }
  // True when at least one library was newly loaded by this call.
  return loaded;
}
