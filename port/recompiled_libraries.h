#pragma once
// The recompiled-code libraries beside the program: the game's EE functions
// translated ahead of time, built at the player's site. Those present at
// start fill Cpu::entries and the VU block registry; the hot, cold and VU
// libraries may appear while the game runs and are picked up once their
// ".ready" marker exists. A library that is missing, fails to load or was
// built against other headers leaves its code to the interpreter. Loaded
// libraries are never unloaded.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/vu.h"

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
  // Loads (once) and appends the compiled VU blocks of every loaded library:
  // the VU block registry's provider.
  void collectVuBlocks(std::vector<VuBlockEntry>& out);
  // The late pickup: loads every library not loaded yet whose marker exists,
  // appends its entries and adds its VU blocks to the registry. True when it
  // loaded any.
  bool loadReadyLibraries(std::vector<rc::Entry>& out);

  std::array<RecompiledLibrary, 4> table;

private:
  // Opens the library and checks its stamp; prints a line when it cannot be used.
  bool load(RecompiledLibrary& library);
  // Loads (once) and calls the export `name` of every loaded library in table order.
  template <typename Record>
  void collectExported(const char* name, std::vector<Record>& out);

  std::filesystem::path folder;
  bool loadedAtStart = false;
};

// The frames at which the late pickup runs: every multiple of this.
inline constexpr u64 kPickupEveryFrames = 50;
