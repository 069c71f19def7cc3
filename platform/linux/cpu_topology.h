#pragma once
// CPU sets on Linux: each logical CPU the process may use is one set (its id
// is the CPU number); cores and efficiency classes come from sysfs.
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "platform/threads.h"

namespace platform::linux_cpu {

// The CPU numbers of a kernel CPU list such as "0-3,8,10-11", ascending as
// written; an entry that does not parse ends the list.
std::vector<u32> parseCpuList(std::string_view text);

// The CPU sets of `cpus` (ascending CPU numbers) from the sysfs device tree
// at `devices` (normally /sys/devices):
// - core: logical CPUs that list each other as siblings of one core share
//   one index; indexes count cores in the order their first CPU appears
//   (a CPU without topology is a core of its own);
// - efficiency class: the rank of the CPU's cpu_capacity among the distinct
//   capacities when every CPU has one; else, on hybrid processors, 1 for
//   the CPUs of cpu_core/cpus and 0 for the others; else 0 for all.
//   Maximum frequencies are not used: they differ a little within one kind.
std::vector<CpuSet> cpuSetsFromSysfs(std::span<const u32> cpus, const std::filesystem::path& devices);

}  // namespace platform::linux_cpu
