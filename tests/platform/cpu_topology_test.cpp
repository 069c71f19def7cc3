// CPU sets read from sysfs trees the test lays out: the shapes of a plain
// machine with two processors per core, a machine whose kernel gives
// capacities, and a hybrid processor listed by kind.
#include "platform/linux/cpu_topology.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using platform::CpuSet;
using platform::linux_cpu::cpuSetsFromSysfs;
using platform::linux_cpu::parseCpuList;

TEST(CpuTopology, CpuLists) {
  const std::vector<std::pair<std::string, std::vector<u32>>> cases = {
      {"0", {0}},
      {"0-3\n", {0, 1, 2, 3}},
      {"0,2,4-5", {0, 2, 4, 5}},
      {"1-2,8-9,12", {1, 2, 8, 9, 12}},
      {"", {}},
      {"3-1", {}},       // backwards: not a list
      {"0-1,x,4", {0, 1}},  // the list ends where it stops parsing
  };
  for (const auto& [text, cpus] : cases) EXPECT_EQ(parseCpuList(text), cpus) << text;
}

class SysfsTree {
public:
  void cpu(u32 n, const std::string& siblings) {
    dir_.write("system/cpu/cpu" + std::to_string(n) + "/topology/core_cpus_list", siblings + "\n");
  }
  void file(const std::string& name, const std::string& text) { dir_.write(name, text + "\n"); }
  const std::filesystem::path& path() const { return dir_.path(); }

private:
  testing_support::TempDir dir_;
};

TEST(CpuTopology, SiblingsShareACoreAndOneClassWithoutKinds) {
  SysfsTree tree;
  // Linux numbers the second processor of each core after all the first ones.
  for (u32 cpu = 0; cpu < 8; ++cpu) tree.cpu(cpu, std::to_string(cpu % 4) + "," + std::to_string(cpu % 4 + 4));
  const std::vector<u32> cpus = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<CpuSet> expected = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0},
                                        {4, 0, 0}, {5, 1, 0}, {6, 2, 0}, {7, 3, 0}};
  EXPECT_EQ(cpuSetsFromSysfs(cpus, tree.path()), expected);
}

TEST(CpuTopology, OnlyTheProcessCpusAndOlderSiblingFiles) {
  SysfsTree tree;
  for (u32 cpu = 0; cpu < 4; ++cpu) {
    tree.file("system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list",
              std::to_string(cpu & ~1u) + "-" + std::to_string((cpu & ~1u) + 1));
  }
  // CPU 5 has no topology at all: a core of its own.
  const std::vector<u32> cpus = {1, 2, 3, 5};
  const std::vector<CpuSet> expected = {{1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {5, 2, 0}};
  EXPECT_EQ(cpuSetsFromSysfs(cpus, tree.path()), expected);
}

TEST(CpuTopology, CapacitiesRankTheClasses) {
  SysfsTree tree;
  const u32 capacities[] = {1024, 1024, 446, 446, 871, 446};
  for (u32 cpu = 0; cpu < 6; ++cpu) {
    tree.cpu(cpu, std::to_string(cpu));
    tree.file("system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", std::to_string(capacities[cpu]));
  }
  tree.file("cpu_core/cpus", "0");  // capacities win over the kind lists
  const std::vector<u32> cpus = {0, 1, 2, 3, 4, 5};
  const std::vector<CpuSet> expected = {{0, 0, 2}, {1, 1, 2}, {2, 2, 0}, {3, 3, 0}, {4, 4, 1}, {5, 5, 0}};
  EXPECT_EQ(cpuSetsFromSysfs(cpus, tree.path()), expected);
}

TEST(CpuTopology, HybridKindsWhenACapacityIsMissing) {
  SysfsTree tree;
  // Two performance cores of two processors (0-3), four efficient cores (4-7).
  for (u32 cpu = 0; cpu < 8; ++cpu) {
    tree.cpu(cpu, cpu < 4 ? std::to_string(cpu & ~1u) + "-" + std::to_string((cpu & ~1u) + 1) : std::to_string(cpu));
    if (cpu != 5) tree.file("system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", "1024");
  }
  tree.file("cpu_core/cpus", "0-3");
  tree.file("cpu_atom/cpus", "4-7");
  const std::vector<u32> cpus = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<CpuSet> expected = {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {3, 1, 1},
                                        {4, 2, 0}, {5, 3, 0}, {6, 4, 0}, {7, 5, 0}};
  EXPECT_EQ(cpuSetsFromSysfs(cpus, tree.path()), expected);
}

}  // namespace
