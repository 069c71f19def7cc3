#pragma once
// A machine as the program entry builds it, over one of the R5900 fixture
// programs loaded into a fresh Memory, without a disc. Options the machine
// reads while it is built go in before; the rest (peeks, dumps, the calls
// file) may be set afterwards, as the machine keeps a reference to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "port/machine.h"
#include "port/run_options.h"
#include "port/stop_report.h"
#include "support/files.h"

namespace testing_support {

inline constexpr const char* kDemoBootPath = "cdrom0:\\QRMT_582.19;1";

struct MachineFixture {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  RunOptions options;
  Iso9660 disc;  // no image: the fixture programs read no disc
  ElfImage elf;
  std::unique_ptr<Machine> machine;

  // Loads fixtures/<program>.elf and builds the machine over it, with the
  // recompiled-code libraries of `programFolder` (the fixture folder holds
  // none: all interpreted).
  explicit MachineFixture(const std::string& program = "demo-boot", RunOptions runOptions = headlessOptions(),
                          const std::filesystem::path& programFolder = VELMIRE_FIXTURE_DIR)
      : options(std::move(runOptions)) {
    const std::filesystem::path path = std::filesystem::path(VELMIRE_FIXTURE_DIR) / (program + ".elf");
    std::string error;
    EXPECT_TRUE(loadElf(fileBytes(path), *memory, elf, error)) << path << ": " << error;
    machine = std::make_unique<Machine>(*memory, options, elf, kDemoBootPath, disc, std::filesystem::path(),
                                        programFolder);
  }

  static RunOptions headlessOptions() {
    RunOptions o;
    o.headless = true;
    return o;
  }

  // The stop report as the program prints it.
  std::string report() {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    printStopReport(*machine, file);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
  }
};

}  // namespace testing_support
