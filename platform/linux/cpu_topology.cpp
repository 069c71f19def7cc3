/*
 * Turns the CPU numbers the process may use into CPU sets by reading the sysfs tree found under a
 * given devices path. cpuSetsFromSysfs first chooses efficiency classes: it tries the ranks of
 * cpu_capacity, then the hybrid list in cpu_core/cpus, and falls back to 0 for every CPU. It then
 * groups CPUs into cores by the lowest sibling each CPU's topology lists. parseCpuList reads the
 * kernel's list syntax for both the caller and the sibling lookups. A missing or unparsable file
 * leads to a fallback and never to an error.
 */
#include "platform/linux/cpu_topology.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace platform::linux_cpu {
namespace {

// 256 indexes (0 to 255) fit in a u8; a CPU whose core would be the 257th is left out of the
// result.
constexpr size_t kMaxCores = size_t{std::numeric_limits<u8>::max()} + 1;  // a core index is one byte

std::optional<std::string> readLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<u32> parseNumber(std::string_view text) {
  u32 value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, trailing characters such as "3x" and values beyond u32 all give nullopt, so a
  // malformed item never yields part of a number.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::filesystem::path cpuFolder(const std::filesystem::path& devices, u32 cpu) {
  return devices / "system" / "cpu" / ("cpu" + std::to_string(cpu));
}

// The lowest CPU of the core that `cpu` belongs to (itself without topology).
u32 firstSibling(const std::filesystem::path& devices, u32 cpu) {
  const std::filesystem::path topology = cpuFolder(devices, cpu) / "topology";
  // core_cpus_list is the current name; thread_siblings_list the older one.
  for (const char* name : {"core_cpus_list", "thread_siblings_list"}) {
    // A missing file, or one that lists no CPU, moves on to the next name.
    if (const auto line = readLine(topology / name)) {
      const std::vector<u32> siblings = parseCpuList(*line);
      if (!siblings.empty()) return *std::min_element(siblings.begin(), siblings.end());
    }
  }
  return cpu;
}

// Efficiency classes by the ranks of the CPUs' capacities; empty unless every CPU has one.
std::vector<u8> classesFromCapacity(std::span<const u32> cpus, const std::filesystem::path& devices) {
  std::vector<u32> capacities;
  for (const u32 cpu : cpus) {
    const auto line = readLine(cpuFolder(devices, cpu) / "cpu_capacity");
    const std::optional<u32> capacity = line ? parseNumber(*line) : std::nullopt;
    // If even one CPU lacks a readable capacity, no capacity-based classes are used at all, so
    // capacity classes are never mixed with another scheme.
    if (!capacity) return {};
    capacities.push_back(*capacity);
  }
  std::vector<u32> distinct = capacities;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<u8> classes;
  for (const u32 capacity : capacities) {
    // For example, capacities {1024, 512, 512, 1024} give distinct {512, 1024} and classes {1, 0,
    // 0, 1}.
    const auto rank = std::lower_bound(distinct.begin(), distinct.end(), capacity) - distinct.begin();
    // Ranks above 255 are clamped to 255 so they fit the byte.
    classes.push_back(static_cast<u8>(std::min<ptrdiff_t>(rank, std::numeric_limits<u8>::max())));
  }
  return classes;
}

// Efficiency classes of a hybrid processor: its performance cores are listed
// apart from its efficient ones. Empty when the machine lists no such cores.
std::vector<u8> classesFromHybridLists(std::span<const u32> cpus, const std::filesystem::path& devices) {
  const auto line = readLine(devices / "cpu_core" / "cpus");
  if (!line) return {};
  const std::vector<u32> fast = parseCpuList(*line);
  if (fast.empty()) return {};
  std::vector<u8> classes;
  // One entry per CPU, in the order of `cpus`, as the caller indexes classes by position.
  for (const u32 cpu : cpus) classes.push_back(std::find(fast.begin(), fast.end(), cpu) != fast.end() ? 1 : 0);
  return classes;
}

}  // namespace

std::vector<u32> parseCpuList(std::string_view text) {
  std::vector<u32> cpus;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // After the last item there is no comma, and the remaining text becomes empty, which ends the
    // loop.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t dash = item.find('-');
    const std::optional<u32> first = parseNumber(item.substr(0, dash));
    const std::optional<u32> last = dash == std::string_view::npos ? first : parseNumber(item.substr(dash + 1));
    // A bad or descending item such as "5-3" stops parsing and keeps what was read, so "0-1,x,4"
    // gives {0, 1}.
    if (!first || !last || *last < *first) break;
    // The counter is 64-bit so that a range ending at the largest u32 cannot wrap around and loop
    // forever.
    for (u64 cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<u32>(cpu));
  }
  return cpus;
}

std::vector<CpuSet> cpuSetsFromSysfs(std::span<const u32> cpus, const std::filesystem::path& devices) {
  std::vector<u8> classes = classesFromCapacity(cpus, devices);
  if (classes.empty()) classes = classesFromHybridLists(cpus, devices);
  // Each of the three sources yields either nothing or exactly one class per CPU, so classes[i]
  // always matches cpus[i].
  if (classes.empty()) classes.assign(cpus.size(), 0);

  std::vector<u32> coreFirstCpus;  // index = core index
  std::vector<CpuSet> sets;
  for (size_t i = 0; i < cpus.size(); ++i) {
    const u32 first = firstSibling(devices, cpus[i]);
    // A core's index is its position in coreFirstCpus. For example, siblings "0-1" and "2-3" give
    // firsts 0, 0, 2, 2 and cores 0, 0, 1, 1.
    auto core = std::find(coreFirstCpus.begin(), coreFirstCpus.end(), first);
    if (core == coreFirstCpus.end()) {
      if (coreFirstCpus.size() == kMaxCores) continue;  // beyond what a core index can name
      core = coreFirstCpus.insert(coreFirstCpus.end(), first);
    }
    sets.push_back({cpus[i], static_cast<u8>(core - coreFirstCpus.begin()), classes[i]});
  }
  return sets;
}

}  // namespace platform::linux_cpu
