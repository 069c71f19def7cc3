#include "port/vu_block_compiler.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/format.h"
#include "common/utf8_path.h"
#include "ee/vu.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_blocks.h"
#include "port/generated_folder.h"

namespace recomp {

namespace {

constexpr size_t kWordsPerPair = 2;
constexpr uint64_t kPairBytes = 8;
constexpr size_t kWordBytes = 4;
// The longest block a lookup finds: kMaxBlock pairs and a last branch's delay slot.
constexpr uint32_t kMaxPairs = VuMicro::kMaxBlock + 1;
constexpr std::string_view kBlanks = " \t\r\n\v\f";
// A block's slow twin is called only by a fast function that can hand over
// to it (one that waits for Q or P): the others' twins stay unused, which
// the libraries' build must not count as an error.
constexpr const char* kKeepSlowTwins =
    "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Wunused-function\"\n#endif\n\n";

// The next blank-separated token of `rest`; empty at the end of the line.
std::string_view nextToken(std::string_view& rest) {
  const size_t begin = rest.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  rest.remove_prefix(begin);
  const size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
  const std::string_view token = rest.substr(0, end);
  rest.remove_prefix(end);
  return token;
}

// The hexadecimal number at the start of `text`, up to the first character
// that is not a hexadecimal digit; none without a digit or above 64 bits.
std::optional<uint64_t> leadingHex64(std::string_view text) {
  uint64_t value = 0;
  const auto [last, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc{}) return std::nullopt;
  return value;
}

// A whole token as a 32-bit hexadecimal number.
std::optional<uint32_t> wholeHex32(std::string_view token) {
  uint32_t value = 0;
  const auto [last, ec] = std::from_chars(token.data(), token.data() + token.size(), value, 16);
  if (ec != std::errc{} || last != token.data() + token.size() || token.empty()) return std::nullopt;
  return value;
}

// 64-bit FNV-1a over the words' bytes in order, each word little-endian.
uint64_t codeHash(const std::vector<uint32_t>& words) {
  // vuBlockHash from start 0 starts at the plain offset basis.
  return vuBlockHash(0, reinterpret_cast<const uint8_t*>(words.data()), static_cast<int>(words.size() / kWordsPerPair));
}

std::string mismatch(uint32_t start, const std::filesystem::path& path) {
  return text::format("VU block {:x} in {} does not match this disc's executable (another version of the game?)",
                      start, utf8FromPath(path));
}

std::string badNumber(const std::filesystem::path& path, std::string_view token) {
  return text::format("bad number in {}: {}", utf8FromPath(path), token);
}

// One index line (it holds an '@'): the block it names, checked against the
// executable. False with `error` set on a mismatch or a bad number.
bool readIndexLine(std::string_view line, const std::filesystem::path& path, std::span<const uint8_t> executable,
                   VuBlockList& list, std::string& error) {
  const std::string_view startToken = nextToken(line);
  const std::string_view pairsToken = nextToken(line);
  const std::optional<uint32_t> start = wholeHex32(startToken);
  const std::optional<uint32_t> pairs = wholeHex32(pairsToken);
  if (!start || !pairs) {
    error = badNumber(path, start ? pairsToken : startToken);
    return false;
  }
  // No block a lookup finds is longer; the words are never made room for.
  bool matches = *pairs <= kMaxPairs;
  const size_t wanted = size_t{*pairs} * kWordsPerPair;
  VuBlock block{*start, {}};
  uint64_t expected = 0;
  for (std::string_view token = nextToken(line); !token.empty(); token = nextToken(line)) {
    if (token.front() == '#') {
      const std::optional<uint64_t> hash = leadingHex64(token.substr(1));
      if (!hash) {
        error = badNumber(path, token);
        return false;
      }
      expected = *hash;
      continue;
    }
    const size_t colon = token.find(':');
    if (token.front() != '@' || colon == std::string_view::npos) continue;
    const std::optional<uint64_t> offset = leadingHex64(token.substr(1, colon - 1));
    const std::optional<uint64_t> count = leadingHex64(token.substr(colon + 1));
    if (!offset || !count) {
      error = badNumber(path, token);
      return false;
    }
    const uint64_t size = executable.size();
    if (!matches || *count > size / kPairBytes || *offset > size - *count * kPairBytes) {
      matches = false;  // past the executable's end: nothing more of this line is read
      break;
    }
    if (block.words.size() + *count * kWordsPerPair > wanted) {
      matches = false;  // more words than the line's pairs: it cannot match
      break;
    }
    const uint8_t* bytes = executable.data() + *offset;
    for (uint64_t i = 0; i < *count * kWordsPerPair; ++i) {
      const uint8_t* b = bytes + i * kWordBytes;
      block.words.push_back(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    }
  }
  if (!matches || block.words.size() != wanted || codeHash(block.words) != expected) {
    error = mismatch(*start, path);
    return false;
  }
  list.add(std::move(block));
  return true;
}

bool isOwnFile(std::string_view name) { return name == "table.cpp" || isNumberedSource(name, "vu_"); }

bool writeTable(const VuBlockOutput& output, std::string& error) {
  std::string out = std::string(kVuGeneratedHeader) +
                    "#include <vector>\n#include \"ee/vu.h\"\n#include \"recomp/runtime.h\"\n\n";
  for (int i = 0; i < output.files; ++i) {
    out += text::format("extern const VuBlockEntry vu_entries_{}[];\nextern const size_t vu_count_{};\n", i, i);
  }
  // The stamp lets the program refuse a library built against other headers.
  out += "\nRC_EXPORT_STAMP\n";
  out += "\nextern \"C\" __declspec(dllexport) void velmireVuBlocks(std::vector<VuBlockEntry>& out) {\n";
  for (int i = 0; i < output.files; ++i) {
    out += text::format("  out.insert(out.end(), vu_entries_{0}, vu_entries_{0} + vu_count_{0});\n", i);
  }
  // An empty table still builds with the project's warnings as errors.
  if (output.files == 0) out += "  (void)out;\n";
  out += "}\n";
  return writeGeneratedText(output.folder / "table.cpp", out, error);
}

}  // namespace

void VuBlockList::add(VuBlock block) {
  if (!kept_.emplace(block.start, block.words).second) return;
  blocks_.push_back(std::move(block));
}

bool readVuBlockFile(const std::filesystem::path& path, std::span<const uint8_t> executable, VuBlockList& list,
                     std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + utf8FromPath(path);
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.find('@') != std::string::npos) {
      if (!readIndexLine(line, path, executable, list, error)) return false;
    } else if (std::optional<VuBlockWords> block = parseVuBlockLine(line)) {
      list.add(std::move(*block));
    }
  }
  if (file.bad()) {
    error = "cannot read " + utf8FromPath(path);
    return false;
  }
  return true;
}

bool writeVuBlockFile(VuBlockOutput& output, std::string& error) {
  if (output.pendingCode.empty()) return true;
  std::string out = std::string(kVuGeneratedHeader) + "#include \"ee/vu_ops.h\"\n\n" + kKeepSlowTwins + "namespace {\n";
  out += output.pendingCode;
  out += "}  // namespace\n\n";
  out += text::format("extern const VuBlockEntry vu_entries_{}[] = {{\n{}}};\nextern const size_t vu_count_{} = {};\n",
                      output.files, output.pendingRows, output.files, output.rowsPending);
  if (!writeGeneratedText(output.folder / text::format("vu_{:03}.cpp", output.files), out, error)) return false;
  output.pendingCode.clear();
  output.pendingRows.clear();
  output.rowsPending = 0;
  ++output.files;
  return true;
}

bool compileVuBlocks(const std::vector<std::filesystem::path>& inputs, std::span<const uint8_t> executable,
                     const std::filesystem::path& out, std::string& error) {
  VuBlockList list;
  for (const std::filesystem::path& input : inputs) {
    if (!readVuBlockFile(input, executable, list, error)) return false;
  }
  if (const std::optional<FolderFault> fault = prepareGeneratedFolder(out, kVuGeneratedHeader, isOwnFile)) {
    error = text::format("cannot write {}: {}", utf8FromPath(fault->path), fault->ec.message());
    return false;
  }
  VuBlockOutput output{out};
  for (const VuBlock& block : list.blocks()) {
    const uint64_t hash = vuBlockWordsHash(block);
    const std::string name = vuBlockName(block.start, hash);
    const std::string code = emitVuBlock(block, name);
    if (code.empty()) continue;  // cannot be compiled: left to the interpreter
    output.pendingCode += code;
    output.pendingRows += text::format("  {{0x{:04X}u, {}u, 0x{:016X}ull, {}}},\n", block.start,
                                       block.words.size() / kWordsPerPair, hash, name);
    ++output.rowsPending;
    ++output.compiled;
    if (output.pendingCode.size() >= kVuSplitBytes && !writeVuBlockFile(output, error)) return false;
  }
  if (!writeVuBlockFile(output, error) || !writeTable(output, error)) return false;
  std::printf("compiled %d of %zu VU blocks into %d files in %s\n", output.compiled, list.blocks().size(),
              output.files, utf8FromPath(out).c_str());
  return true;
}

std::vector<std::filesystem::path> splitVuBlockSources(const std::string& sources) {
  std::vector<std::filesystem::path> paths;
  size_t begin = 0;
  while (begin <= sources.size()) {
    const size_t end = std::min(sources.find(';', begin), sources.size());
    if (end > begin) paths.push_back(pathFromUtf8(std::string_view(sources).substr(begin, end - begin)));
    begin = end + 1;
  }
  return paths;
}

}  // namespace recomp
