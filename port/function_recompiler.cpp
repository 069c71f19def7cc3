/*
 * Generates C++ sources for recompiled-code libraries from a list of game functions.
 * recompileFunctions reads the list, keeps in-range, word-aligned, first-seen entries with their
 * ranges clipped to the game's code, and adds functions found in the gaps between those ranges; an
 * --only file may then narrow the set. Each function goes to the boot, hot or cold group by
 * address lists kept beside the list. Its emitted text gathers in that group and is written out as
 * a numbered gen_ file whenever it reaches kSplitBytes. Each group folder then gets a table.cpp
 * that collects every file's entry rows.
 */
#include "port/function_recompiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "common/format.h"
#include "common/utf8_path.h"
#include "ee/memory.h"
#include "platform/console.h"
#include "port/generated_folder.h"
#include "port/progress_line.h"

namespace recomp {

namespace {

// Indexed by Group: group g's folder is out / kGroupNames[g], so the names and the enum must keep
// the same order.
constexpr const char* kGroupNames[] = {"boot", "hot", "cold"};
enum Group { kBoot, kHot, kCold };

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number at the start of `text` (after an optional 0x), read
// up to the first character that is not a digit. False when there is no
// digit or the number does not fit in 32 bits.
bool leadingHex(std::string_view text, u32& value) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  u64 v = 0;
  size_t digits = 0;
  for (; digits < text.size() && hexDigit(text[digits]) >= 0; ++digits) {
    v = v << 4 | static_cast<u64>(hexDigit(text[digits]));
    // Checked after each digit, so leading zeros of any length pass while a ninth significant
    // digit fails; e.g. 1A2G reads 0x1A2.
    if (v > 0xFFFF'FFFFu) return false;
  }
  value = static_cast<u32>(v);
  return digits > 0;
}

std::string notAnAddress(const std::filesystem::path& file, size_t line, std::string_view token) {
  return text::format("{} line {}: not an address: {}", utf8FromPath(file), line, token);
}

u32 codeWord(Memory& memory, u32 address) {
  const u8* p = memory.hostPtr(address, 4);
  // An address that memory cannot map reads as 0, which findGapFunctions skips like padding.
  if (p == nullptr) return 0;
  u32 word;
  std::memcpy(&word, p, 4);
  return word;  // EE memory is little-endian, as the host
}

bool isGeneratedName(std::string_view name) { return name == "table.cpp" || isNumberedSource(name, "gen_"); }

// Creates the folder with its parents and removes the tool's files of an
// earlier run from it; other files stay.
bool prepareFolder(const std::filesystem::path& folder, std::string& error) {
  const std::optional<FolderFault> fault = prepareGeneratedFolder(folder, kGeneratedHeader, isGeneratedName);
  if (!fault) return true;
  error = text::format("cannot {} {}: {}", fault->made ? "clean" : "create", utf8FromPath(folder), fault->ec.message());
  return false;
}

bool writeTable(const OutputGroup& group, std::string& error) {
  std::string out = std::string(kGeneratedHeader) + "#include <vector>\n#include \"recomp/runtime.h\"\n\n";
  // One declaration pair per gen_ file, 0 to files - 1, matching the names writeGeneratedFile
  // gives each file's array and count.
  for (int i = 0; i < group.files; ++i) {
    out += text::format("extern const rc::Entry rc_entries_{}[];\nextern const size_t rc_count_{};\n", i, i);
  }
  // The stamp lets the program refuse a library built against other headers.
  out += "\nRC_EXPORT_STAMP\n";
  out += "\nextern \"C\" __declspec(dllexport) void velmireRecompiled(std::vector<rc::Entry>& out) {\n";
  for (int i = 0; i < group.files; ++i) {
    out += text::format("  out.insert(out.end(), rc_entries_{0}, rc_entries_{0} + rc_count_{0});\n", i);
  }
  // An empty group's library still builds with the project's warnings as errors.
  if (group.files == 0) out += "  (void)out;\n";
  out += "}\n";
  return writeGeneratedText(group.folder / "table.cpp", out, error);
}

// A boot-listed entry is always boot. With a hot list, any entry missing from it is cold. What is
// left is hot, or boot when there is no boot list, so with both lists absent everything goes to
// boot.
Group groupOf(u32 entry, const std::unordered_set<u32>& boot, const std::unordered_set<u32>& hot) {
  if (boot.contains(entry)) return kBoot;
  if (!hot.empty() && !hot.contains(entry)) return kCold;
  return boot.empty() ? kBoot : kHot;
}

// The addresses of an --only file: every token that starts with 0x.
std::unordered_set<u32> readOnlyList(const std::filesystem::path& path) {
  std::unordered_set<u32> only;
  // An unreadable file gives an empty set, and recompileFunctions then drops every function.
  std::ifstream file(path);
  std::string token;
  while (file >> token) {
    u32 value;
    // A token such as "0x80012340," is kept because leadingHex stops at the comma; tokens without
    // 0x are ignored.
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') && leadingHex(token, value)) {
      only.insert(value);
    }
  }
  return only;
}

}  // namespace

bool readFunctionList(const std::filesystem::path& list, std::vector<FunctionInfo>& functions, std::string& error) {
  std::ifstream file(list);
  if (!file) {
    error = "cannot read " + utf8FromPath(list);
    return false;
  }
  std::string line;
  for (size_t number = 1; std::getline(file, line); ++number) {
    std::istringstream tokens(line);
    std::string token;
    if (!(tokens >> token)) continue;
    FunctionInfo function;
    if (!leadingHex(token, function.entry)) {
      error = notAnAddress(list, number, token);
      return false;
    }
    while (tokens >> token) {
      const size_t dash = token.find('-');
      CodeRange range;
      // Without a dash the token is a one-address range: 80012344 becomes 80012344-80012344, which
      // filterFunctions widens to the word 80012344-80012347.
      const bool ok = dash == std::string::npos
                          ? leadingHex(token, range.start) && leadingHex(token, range.end)
                          : leadingHex(std::string_view(token).substr(0, dash), range.start) &&
                                leadingHex(std::string_view(token).substr(dash + 1), range.end);
      if (!ok) {
        error = notAnAddress(list, number, token);
        return false;
      }
      function.ranges.push_back(range);
    }
    functions.push_back(std::move(function));
  }
  return true;
}

void filterFunctions(std::vector<FunctionInfo>& functions) {
  std::unordered_set<u32> seen;
  std::erase_if(functions, [&](FunctionInfo& function) {
    const u32 entry = function.entry;
    // The seen test runs last, so only an in-range, word-aligned entry is recorded; its first
    // occurrence is the one kept or dropped, and any later one always goes.
    if (entry < kGameCodeBegin || entry >= kGameCodeEnd || entry % 4 != 0 || !seen.insert(entry).second) return true;
    std::vector<CodeRange> clipped;
    for (const CodeRange& range : function.ranges) {
      // Whole words inside the game's code; the range's last byte ends its word.
      const u64 start = std::max<u64>(range.start & ~u64{3}, kGameCodeBegin);
      const u64 end = std::min<u64>((range.end & ~u64{3}) + 3, kGameCodeEnd - 1);
      // The bounds are worked in u64 so that + 3 cannot wrap. E.g. 80010001-80010006 becomes
      // 80010000-80010007; a range reversed before rounding is dropped.
      if (range.start <= range.end && start <= end) clipped.push_back({static_cast<u32>(start), static_cast<u32>(end)});
    }
    function.ranges = std::move(clipped);
    return function.ranges.empty();  // nothing of it lies in the game's code
  });
}

size_t findGapFunctions(Memory& memory, u32 begin, u32 end, std::vector<FunctionInfo>& functions) {
  size_t found = 0;
  u64 a = begin;
  while (a < end) {
    // Zero words between functions count as padding; the first nonzero word starts a function.
    if (codeWord(memory, static_cast<u32>(a)) == 0) {
      a += 4;
      continue;
    }
    u64 d = a;
    while (d + 4 < end && codeWord(memory, static_cast<u32>(d)) != kReturnWord) d += 4;
    ++found;
    // The function ends with the word after the return word: a start at 1000 with the return word
    // at 1008 gives 1000-100F, and the scan resumes at 1010. Without a return word before the
    // gap's last word, the function runs to the gap's end and the scan stops.
    if (d + 4 < end) {
      functions.push_back({static_cast<u32>(a), {{static_cast<u32>(a), static_cast<u32>(d + 7)}}});
      a = d + 8;
    } else {
      functions.push_back({static_cast<u32>(a), {{static_cast<u32>(a), end - 1}}});
      break;
    }
  }
  return found;
}

size_t findAllGapFunctions(Memory& memory, std::vector<FunctionInfo>& functions) {
  std::vector<CodeRange> ranges;
  // The ranges are copied first, so functions that the scans append do not join this walk.
  for (const FunctionInfo& function : functions) ranges.insert(ranges.end(), function.ranges.begin(), function.ranges.end());
  std::sort(ranges.begin(), ranges.end(), [](const CodeRange& x, const CodeRange& y) { return x.start < y.start; });
  size_t found = 0;
  u64 g = kGameCodeBegin;
  for (const CodeRange& range : ranges) {
    if (range.start > g) found += findGapFunctions(memory, static_cast<u32>(g), std::min(range.start, kGameCodeEnd), functions);
    // g is the first word not yet covered, and overlapping ranges only move it forward. E.g.
    // 100-10F and then 108-11B leave g at 110 and then 11C.
    g = std::max<u64>(g, (u64{range.end} + 4) & ~u64{3});
    if (g >= kGameCodeEnd) return found;
  }
  return found + findGapFunctions(memory, static_cast<u32>(g), kGameCodeEnd, functions);
}

bool readAddressList(const std::filesystem::path& list, std::unordered_set<u32>& addresses, const char* name,
                     std::string& error) {
  const std::filesystem::path path = list.parent_path() / name;
  std::ifstream file(path);
  if (!file) return true;  // no list: an empty set
  std::string line;
  for (size_t number = 1; std::getline(file, line); ++number) {
    // Strips the carriage return of CRLF files, and lines starting with '#' are comments. Text
    // after the number is ignored, but a line of only spaces or tabs is an error.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find_first_not_of(" \t");
    u32 value;
    if (first == std::string::npos || !leadingHex(std::string_view(line).substr(first), value)) {
      error = notAnAddress(path, number, line);
      return false;
    }
    addresses.insert(value);
  }
  return true;
}

bool writeGeneratedFile(size_t& rowsWritten, OutputGroup& group, std::string& error) {
  // With nothing pending, no file is written and files stays unchanged, so the numbers that
  // table.cpp declares stay contiguous.
  if (group.pendingText.empty()) return true;
  std::string out = std::string(kGeneratedHeader) + "#include <bit>\n#include \"recomp/runtime.h\"\n\n";
  out += "namespace {\n";
  out += group.pendingText;
  out += "}  // namespace\n\n";
  out += text::format("extern const rc::Entry rc_entries_{}[] = {{\n", group.files);
  for (const auto& [point, entry] : group.pendingRows) {
    // E.g. {0x80012348u, f_80012340}: each entry point is paired with the function emitted under
    // its function's entry.
    out += text::format("  {{{}, f_{:08X}}},\n", text::format("0x{:08X}u", point), entry);
  }
  out += text::format("}};\nextern const size_t rc_count_{} = {};\n", group.files, group.pendingRows.size());
  if (!writeGeneratedText(group.folder / text::format("gen_{:03}.cpp", group.files), out, error)) return false;
  rowsWritten += group.pendingRows.size();
  group.pendingText.clear();
  group.pendingRows.clear();
  ++group.files;
  return true;
}

bool recompileFunctions(Memory& memory, const std::filesystem::path& list, const std::filesystem::path& only,
                        const std::filesystem::path& out, std::string& error) {
  std::vector<FunctionInfo> functions;
  if (!readFunctionList(list, functions, error)) return false;
  filterFunctions(functions);
  // Gaps are searched before --only, so they are bounded by every listed range, and --only can
  // select gap functions as well.
  const size_t gaps = findAllGapFunctions(memory, functions);
  std::printf("%zu extra functions in gaps of the function list\n", gaps);
  if (!only.empty()) {
    const std::unordered_set<u32> kept = readOnlyList(only);
    std::erase_if(functions, [&](const FunctionInfo& f) { return !kept.contains(f.entry); });
  }
  std::unordered_set<u32> boot, hot;
  if (!readAddressList(list, boot, "boot-functions.txt", error) ||
      !readAddressList(list, hot, "hot-functions.txt", error)) {
    return false;
  }

  OutputGroup groups[3];
  if (!prepareFolder(out, error)) return false;
  for (int g = 0; g < 3; ++g) {
    groups[g].folder = out / kGroupNames[g];
    if (!prepareFolder(groups[g].folder, error)) return false;
  }

  size_t rows = 0;
  ProgressLine progress(stderr, platform::standardErrorIsTerminal());
  for (size_t done = 0; done < functions.size(); ++done) {
    progress.update(done, functions.size());
    const FunctionInfo& function = functions[done];
    OutputGroup& group = groups[groupOf(function.entry, boot, hot)];
    FunctionEmitter emitter(memory, function);
    std::vector<u32> entryPoints;
    // emitFunction fills entryPoints, and each of them gets a row naming this function's entry.
    group.pendingText += emitFunction(emitter, entryPoints);
    ++group.functions;
    for (u32 point : entryPoints) group.pendingRows.emplace_back(point, function.entry);
    // Checked after each whole function, so no function is split across files and a file may
    // exceed kSplitBytes by one function's text.
    if (group.pendingText.size() >= kSplitBytes && !writeGeneratedFile(rows, group, error)) return false;
  }
  for (OutputGroup& group : groups) {
    // writeTable must follow the last flush because it declares files 0 to files - 1; a group with
    // no functions still gets a table.cpp.
    if (!writeGeneratedFile(rows, group, error) || !writeTable(group, error)) return false;
  }
  progress.clear();
  std::printf("recompiled %zu functions (%zu entry points): %zu to start (%d files), %zu more the game runs (%d files), "
              "%zu others (%d files), in %s\n",
              functions.size(), rows, groups[kBoot].functions, groups[kBoot].files, groups[kHot].functions,
              groups[kHot].files, groups[kCold].functions, groups[kCold].files, utf8FromPath(out).c_str());
  return true;
}

}  // namespace recomp
