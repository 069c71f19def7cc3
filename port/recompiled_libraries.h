#pragma once
// The recompiled-code libraries beside the program: the game's EE functions
// translated ahead of time, built at the player's site. Those present at
// start fill Cpu::entries; the hot, cold and VU libraries may appear while
// the game runs and are picked up once their ".ready" marker exists. A
// library that is missing, fails to load or was built against other headers
// leaves its code to the interpreter. Loaded libraries are never unloaded.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ee/cpu.h"

struct RecompiledLibrary {
  std::string file;    // "velmire_game.dll" (".so" on Linux)
  std::string marker;  // its ready marker; empty: loaded only at start
  void* handle = nullptr;
};

class RecompiledLibraries {
public:
  // The libraries in `folder`, the program's own folder.
  explicit RecompiledLibraries(std::filesystem::path folder);

  std::filesystem::path libraryPath(const std::string& name) const;

  // The first call loads every library of the table that exists; later
  // calls do nothing.
  void loadRecompiledLibraries();
  // Loads (once) and appends the entries of every loaded library.
  void collectRecompiledEntries(std::vector<rc::Entry>& out);
  // The late pickup: loads every library not loaded yet whose marker exists
  // and appends its entries. True when it loaded any.
  bool loadReadyLibraries(std::vector<rc::Entry>& out);

  std::array<RecompiledLibrary, 4> table;

private:
  // Opens the library and checks its stamp; prints a line when it cannot be used.
  bool load(RecompiledLibrary& library);
  static void appendEntries(const RecompiledLibrary& library, std::vector<rc::Entry>& out);

  std::filesystem::path folder;
  bool loadedAtStart = false;
};

// The frames at which the late pickup runs: every multiple of this.
inline constexpr u64 kPickupEveryFrames = 50;
