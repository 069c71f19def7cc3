#pragma once
// What GNU readelf says of an ELF file: its entry point and PT_LOAD headers,
// the reference the ELF loader and the program's "load:" lines are held to.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

struct ReadelfSegment {
  unsigned long offset = 0, vaddr = 0, fileSize = 0, memSize = 0;
};

struct ReadelfReport {
  unsigned long entry = 0;
  std::vector<ReadelfSegment> loads;
  bool ok = false;
};

// Runs `readelf -lW` on the file and parses its entry line and LOAD rows.
inline ReadelfReport readelfProgramHeaders(const std::filesystem::path& elf) {
  ReadelfReport report;
  const std::string command = shellQuote(VELMIRE_READELF) + " -lW " + shellQuote(elf.string()) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return report;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  const bool exited = pclose(pipe) == 0;
  std::istringstream lines(output);
  std::string line;
  bool sawEntry = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (line.starts_with("Entry point ")) {
      sawEntry = std::sscanf(line.c_str(), "Entry point %lx", &report.entry) == 1;
    } else if (first == "LOAD") {
      ReadelfSegment s;
      unsigned long physical;
      words >> std::hex >> s.offset >> s.vaddr >> physical >> s.fileSize >> s.memSize;
      if (words) report.loads.push_back(s);
    }
  }
  report.ok = exited && sawEntry;
  return report;
}

}  // namespace testing_support
