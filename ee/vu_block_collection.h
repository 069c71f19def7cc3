#pragma once
// The micro code that ran without compiled code, collected for the VU code
// generator when VELMIRE_VU_COLLECT names a file. At the end of the run the
// blocks already in that file and this run's are merged and written back,
// one block a line: the start address, the number of pairs, then two words
// per pair (the lower word, then the upper), all in lower-case hexadecimal
// without leading zeros, separated by single blanks.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One collected block: where it starts and its code words, two per pair.
struct VuBlockWords {
  uint32_t start = 0;
  std::vector<uint32_t> words;

  friend bool operator==(const VuBlockWords&, const VuBlockWords&) = default;
};

// Collected blocks by vuBlockHash of their code.
using VuBlockWordsMap = std::unordered_map<uint64_t, VuBlockWords>;

// One line of the collection file; nothing when it is not a whole block of 1
// to VuMicro::kMaxBlock + 1 pairs (text after the last word is ignored).
std::optional<VuBlockWords> parseVuBlockLine(std::string_view line);
// A block as its line, newline included.
std::string vuBlockLine(const VuBlockWords& block);
// The hash of the block's code, as a lookup at its start computes it.
uint64_t vuBlockWordsHash(const VuBlockWords& block);

class VuBlockCollection {
public:
  // Collects for `file`; an empty name collects nothing.
  explicit VuBlockCollection(std::string file = {});

  // Starts again, empty, collecting for `file` (empty: not at all).
  void reset(std::string file);
  bool collecting() const { return collecting_.load(std::memory_order_relaxed); }

  // A block that has no compiled code (both units call it). A hash seen
  // before keeps its first words.
  void record(uint32_t start, const uint8_t* code, int pairs, uint64_t hash);
  VuBlockWordsMap blocks() const;

  // Merges the file's blocks (they win over equal hashes; a missing or
  // unreadable file counts as empty) with this run's and writes the file
  // again through a temporary file, so that a failure keeps the old one.
  // Prints "VU blocks: N collected in FILE" to `out`, or why the file could
  // not be written. Nothing at all when not collecting.
  void write(std::FILE* out) const;

private:
  mutable std::mutex mutex_;
  std::string file_;
  std::atomic<bool> collecting_{false};
  VuBlockWordsMap blocks_;
};

// The process's collection, for the file VELMIRE_VU_COLLECT names (read once,
// at the first use).
VuBlockCollection& vuBlockCollection();

// Writes the process's collection at the end of the run.
void writeVuBlockCollection(std::FILE* out);
