#pragma once
// The compiled VU blocks every unit looks up: the hash that names a block's
// code, the process-wide registry of the blocks the recompiled-code
// libraries offer, and its generation count, which moves whenever blocks are
// added so that each unit drops the lookups it made before its next run.
//
// The registry is one immutable map, replaced as a whole: a reader takes a
// shared reference under the lock and searches the map without it, for as
// long as it keeps the reference. VU0 looks blocks up on the main thread,
// VU1 on its graphics thread; the main thread alone builds and adds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/types.h"
#include "ee/vu.h"

// Raised by one each time compiled blocks are added; 0 at start.
VELMIRE_EXPORT extern std::atomic<int> vuBlockGeneration;

// The name of a block's code: 64-bit FNV-1a over the pairs' 8 bytes each in
// memory order, from the offset basis xor-ed with the start address, so
// that the same code at another address is another block.
VELMIRE_EXPORT uint64_t vuBlockHash(uint32_t start, const uint8_t* code, int pairs);

// Compiled blocks by hash; for one hash the first block met.
using VuBlockMap = std::unordered_map<uint64_t, VuBlockEntry>;

// Where the registry's build finds its blocks: appends those of every loaded
// recompiled-code library, in the libraries' order. The program installs the
// libraries' own; without a provider the registry is empty.
using VuBlockProvider = std::function<void(std::vector<VuBlockEntry>&)>;

// Installs the provider and discards the registry built so far, which the
// next vuBlocks builds again from it (units then look their blocks up
// again). Main thread only; the program installs its provider and builds the
// registry before any unit runs, so that no graphics thread ever builds it.
void setVuBlockProvider(VuBlockProvider provider);

// The current registry, built from the provider on first use.
std::shared_ptr<const VuBlockMap> vuBlocks();

// Adds the blocks of a library loaded while the game runs (hashes already
// there keep their blocks) and raises vuBlockGeneration. Main thread only.
void addVuBlocks(std::span<const VuBlockEntry> entries);
