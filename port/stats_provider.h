#pragma once
// The source of the busy seconds that the frame-rate counter compares: the
// program entry installs it once in window mode; the presenting thread asks
// it for its values at most twice a second.
#include <functional>
#include <vector>

// Returns the CPU seconds used so far by each thread it follows (and the
// graphics card's busy seconds), always in the same order.
using StatsProvider = std::function<std::vector<double>()>;

// Installs the provider for the rest of the run.
void setStatsProvider(StatsProvider provider);

// The installed provider's values, asked under its mutex; empty without one.
std::vector<double> readStatsProvider();
