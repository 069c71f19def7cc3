/*
 * Holds the installed stats provider behind one mutex, so installing it never races a read that is
 * calling it.
 */
#include "port/stats_provider.h"

#include <mutex>
#include <utility>

namespace {

struct Stats {
  std::mutex statsMutex;
  StatsProvider statsProvider;
};

Stats& processStats() {
  static Stats stats;
  return stats;
}

}  // namespace

void setStatsProvider(StatsProvider provider) {
  Stats& s = processStats();
  const std::lock_guard lock(s.statsMutex);
  s.statsProvider = std::move(provider);
}

std::vector<double> readStatsProvider() {
  Stats& s = processStats();
  const std::lock_guard lock(s.statsMutex);
  // The provider runs while the lock is held, so a slow provider also delays setStatsProvider.
  return s.statsProvider ? s.statsProvider() : std::vector<double>();
}
