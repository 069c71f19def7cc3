#include "ee/vu_block_collection.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/format.h"
#include "ee/vu.h"
#include "ee/vu_blocks.h"
#include "platform/file_replace.h"

namespace {

// Code memory holds little-endian words: a block's words are its code bytes as they are.
static_assert(std::endian::native == std::endian::little);

constexpr int kWordsPerPair = 2;
constexpr size_t kPairBytes = 8;
// The longest block: kMaxBlock pairs and the delay slot of a branch in the last.
constexpr uint32_t kMaxPairs = VuMicro::kMaxBlock + 1;
constexpr std::string_view kBlanks = " \t\r\n\v\f";

// The next blank-separated number of `rest`, in hexadecimal; false at the
// end of the line or at anything that is not a whole 32-bit number.
bool nextNumber(std::string_view& rest, uint32_t& value) {
  const size_t begin = rest.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return false;
  rest.remove_prefix(begin);
  const size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
  const auto [last, ec] = std::from_chars(rest.data(), rest.data() + end, value, 16);
  const bool whole = ec == std::errc{} && last == rest.data() + end;
  rest.remove_prefix(end);
  return whole;
}

std::string collectionFileFromEnvironment() {
  const char* file = std::getenv("VELMIRE_VU_COLLECT");
  return file != nullptr ? file : "";
}

}  // namespace

std::optional<VuBlockWords> parseVuBlockLine(std::string_view line) {
  VuBlockWords block;
  uint32_t pairs = 0;
  // The pair count is checked before any word is read or room is made for it.
  if (!nextNumber(line, block.start) || !nextNumber(line, pairs) || pairs == 0 || pairs > kMaxPairs) {
    return std::nullopt;
  }
  block.words.resize(size_t{pairs} * kWordsPerPair);
  for (uint32_t& word : block.words) {
    if (!nextNumber(line, word)) return std::nullopt;
  }
  return block;
}

std::string vuBlockLine(const VuBlockWords& block) {
  std::string line = text::format("{:x} {:x}", block.start, block.words.size() / kWordsPerPair);
  for (uint32_t word : block.words) line += text::format(" {:x}", word);
  line += '\n';
  return line;
}

uint64_t vuBlockWordsHash(const VuBlockWords& block) {
  return vuBlockHash(block.start, reinterpret_cast<const uint8_t*>(block.words.data()),
                     static_cast<int>(block.words.size() / kWordsPerPair));
}

VuBlockCollection::VuBlockCollection(std::string file) { reset(std::move(file)); }

void VuBlockCollection::reset(std::string file) {
  const std::lock_guard lock(mutex_);
  collecting_.store(!file.empty(), std::memory_order_relaxed);
  file_ = std::move(file);
  blocks_.clear();
}

void VuBlockCollection::record(uint32_t start, const uint8_t* code, int pairs, uint64_t hash) {
  if (!collecting()) return;
  const std::lock_guard lock(mutex_);
  VuBlockWords& block = blocks_[hash];
  if (!block.words.empty()) return;
  block.start = start;
  block.words.resize(static_cast<size_t>(pairs) * kWordsPerPair);
  std::memcpy(block.words.data(), code, static_cast<size_t>(pairs) * kPairBytes);
}

VuBlockWordsMap VuBlockCollection::blocks() const {
  const std::lock_guard lock(mutex_);
  return blocks_;
}

void VuBlockCollection::write(std::FILE* out) const {
  if (!collecting()) return;
  const std::lock_guard lock(mutex_);
  const std::filesystem::path path(file_);
  VuBlockWordsMap merged;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (std::optional<VuBlockWords> block = parseVuBlockLine(line)) {
      merged.try_emplace(vuBlockWordsHash(*block), std::move(*block));
    }
  }
  for (const auto& [hash, block] : blocks_) merged.try_emplace(hash, block);

  // In address order, so that the file changes little from one run to the next.
  std::vector<std::pair<uint64_t, const VuBlockWords*>> order;
  order.reserve(merged.size());
  for (const auto& [hash, block] : merged) order.emplace_back(hash, &block);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::pair(a.second->start, a.first) < std::pair(b.second->start, b.first);
  });
  std::string contents;
  for (const auto& entry : order) contents += vuBlockLine(*entry.second);

  std::error_code ec;
  if (!replaceFileContents(path, contents, ec)) {
    std::fprintf(out, "VU blocks: cannot write %s: %s\n", file_.c_str(), ec.message().c_str());
    return;
  }
  std::fprintf(out, "VU blocks: %zu collected in %s\n", merged.size(), file_.c_str());
}

VuBlockCollection& vuBlockCollection() {
  static VuBlockCollection collection(collectionFileFromEnvironment());
  return collection;
}

void writeVuBlockCollection(std::FILE* out) { vuBlockCollection().write(out); }
