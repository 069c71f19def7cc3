#pragma once
// The sampling profiler's report: for each thread name, the functions and
// source lines that took the largest share of its samples.
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "common/types.h"
#include "platform/thread_sampling.h"

// Samples per thread name (threads that share a name are counted together):
// instruction address -> number of samples.
using SamplesByName = std::map<std::string, std::map<u64, u64>>;

// What the symbols say of a code address.
using Symbolizer = std::function<platform::CodeSymbols(u64)>;

// The rows with the highest counts, at most `limit`, as "   %5.1f%%  %s":
// highest count first, equal counts by label in descending byte order.
void printTopSamples(std::FILE* out, u64 total, const std::map<std::string, u64>& counts, size_t limit);

// One section per name with samples, names in ascending byte order: the
// total, the top 20 functions (by symbol, or by address without one) and the
// top 40 source lines as "file:line (function)", the function being the
// inlined one where the address lies in inlined code. Addresses without line
// information count among the functions only.
void writeSampleReport(std::FILE* out, const SamplesByName& samples, const Symbolizer& symbolize);
