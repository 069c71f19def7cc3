#include "port/cpu_placement.h"

#include <algorithm>
#include <utility>

namespace {

// Below these a machine keeps every thread free: too few CPU sets to spare
// any, or too few free fast cores to give one away and keep the rest busy.
constexpr size_t kMinCpuSets = 4;
constexpr size_t kMinFreeFastCores = 3;

bool contains(std::span<const u8> list, u8 value) { return std::find(list.begin(), list.end(), value) != list.end(); }
bool contains(std::span<const u32> list, u32 value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

u8 fastestClass(std::span<const platform::CpuSet> sets) {
  u8 top = 0;
  for (const platform::CpuSet& set : sets) top = std::max(top, set.efficiencyClass);
  return top;
}

}  // namespace

std::optional<platform::CpuSet> choosePin(std::span<const platform::CpuSet> sets, std::span<const u8> claimedCores) {
  if (sets.size() < kMinCpuSets) return std::nullopt;
  const u8 top = fastestClass(sets);
  std::optional<u8> candidate;  // ends on the core of the last free fast set
  std::vector<u8> freeCores;
  for (const platform::CpuSet& set : sets) {
    if (set.efficiencyClass != top || contains(claimedCores, set.core)) continue;
    candidate = set.core;
    if (!contains(freeCores, set.core)) freeCores.push_back(set.core);
  }
  if (!candidate || freeCores.size() < kMinFreeFastCores) return std::nullopt;
  return *std::find_if(sets.begin(), sets.end(), [&](const platform::CpuSet& s) { return s.core == *candidate; });
}

std::vector<u32> freeFastSets(std::span<const platform::CpuSet> sets, std::span<const u32> claimedCpuSets) {
  const u8 top = fastestClass(sets);
  // Each free set with its place among its core's sets in list order: a
  // core whose first set a pinned thread has offers its second one late.
  std::vector<std::pair<size_t, u32>> ranked;
  std::vector<u8> seenCores;  // one entry per fast set already passed
  for (const platform::CpuSet& set : sets) {
    if (set.efficiencyClass != top) continue;
    const auto rank = static_cast<size_t>(std::count(seenCores.begin(), seenCores.end(), set.core));
    seenCores.push_back(set.core);
    if (!contains(claimedCpuSets, set.id)) ranked.emplace_back(rank, set.id);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<u32> out;
  for (const auto& entry : ranked) out.push_back(entry.second);
  return out;
}

CpuPlacement::CpuPlacement(System system) : system_(std::move(system)) {}

void CpuPlacement::pinThreadToFastCore() {
  system_.raisePriority();
  const std::lock_guard lock(cpuSetMutex);
  const std::vector<platform::CpuSet> sets = system_.cpuSets();
  const std::optional<platform::CpuSet> chosen = choosePin(sets, claimedCores);
  if (!chosen) return;
  const u32 id = chosen->id;
  if (!system_.restrictThread(std::span<const u32>(&id, 1))) return;
  claimedCores.push_back(chosen->core);
  claimedCpuSets.push_back(id);
  // On a core with two logical processors the pinned thread takes one; the
  // other stays free for the GS workers.
  freeFastCpuSets = freeFastSets(sets, claimedCpuSets);
}

void CpuPlacement::useFreeFastCpuSet(unsigned worker) {
  const std::lock_guard lock(cpuSetMutex);
  if (freeFastCpuSets.empty()) return;
  const u32 id = freeFastCpuSets[worker % freeFastCpuSets.size()];
  system_.restrictThread(std::span<const u32>(&id, 1));
}

int CpuPlacement::freeFastCpuSetCount() {
  const std::lock_guard lock(cpuSetMutex);
  return static_cast<int>(freeFastCpuSets.size());
}

namespace {

CpuPlacement& processPlacement() {
  static CpuPlacement placement({platform::raiseThreadPriority, platform::processCpuSets,
                                 platform::restrictThreadToCpuSets});
  return placement;
}

}  // namespace

void pinThreadToFastCore() { processPlacement().pinThreadToFastCore(); }
void useFreeFastCpuSet(unsigned worker) { processPlacement().useFreeFastCpuSet(worker); }
int freeFastCpuSetCount() { return processPlacement().freeFastCpuSetCount(); }
