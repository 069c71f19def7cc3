/*
 * Turns per-name address counts into a text report. For each name, writeSampleReport symbolizes
 * every sampled address through the supplied Symbolizer and sums the counts into a function map
 * and a source-line map. Addresses inside one function, or on one line, therefore add up to a
 * single row. printTopSamples then sorts each map and prints the largest rows as shares of that
 * name's total.
 */
#include "port/sample_report.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/format.h"

namespace {

constexpr size_t kFunctionRows = 20;
constexpr size_t kLineRows = 40;
constexpr size_t kMaxNameLength = 255;  // longer symbol names are cut, as the Windows symbol look-up cuts them

using ull = unsigned long long;

std::string baseName(const std::string& path) {
  // Both separators are searched, so Windows and POSIX file paths lose their folders alike.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string symbolName(const std::string& name) { return name.substr(0, kMaxNameLength); }

}  // namespace

void printTopSamples(std::FILE* out, u64 total, const std::map<std::string, u64>& counts, size_t limit) {
  std::vector<std::pair<std::string, u64>> rows(counts.begin(), counts.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first > b.first;
  });
  const size_t shown = std::min(rows.size(), limit);
  for (size_t i = 0; i < shown; ++i) {
    // The share is of the name's whole total, so the shown rows add up to less than 100% when the
    // limit cuts rows off.
    std::fprintf(out, "   %5.1f%%  %s\n", static_cast<double>(rows[i].second) * 100.0 / static_cast<double>(total),
                 rows[i].first.c_str());
  }
}

void writeSampleReport(std::FILE* out, const SamplesByName& samples, const Symbolizer& symbolize) {
  for (const auto& [name, addresses] : samples) {
    if (addresses.empty()) continue;
    u64 total = 0;
    std::map<std::string, u64> functions;
    std::map<std::string, u64> lines;
    for (const auto& [address, n] : addresses) {
      total += n;
      const platform::CodeSymbols symbols = symbolize(address);
      const std::string function =
          symbols.function.empty() ? text::format("{:#x}", address) : symbolName(symbols.function);
      functions[function] += n;
      if (symbols.line) {
        const std::string& lineFunction = symbols.line->function.empty() ? function : symbols.line->function;
        lines[text::format("{}:{} ({})", baseName(symbols.line->file), symbols.line->line,
                           symbolName(lineFunction))] += n;
      }
    }
    std::fprintf(out, "\n== samples: %s (%llu)\n  functions:\n", name.c_str(), static_cast<ull>(total));
    printTopSamples(out, total, functions, kFunctionRows);
    std::fputs("  lines:\n", out);
    printTopSamples(out, total, lines, kLineRows);
  }
}
