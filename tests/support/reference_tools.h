#pragma once
// Outside reference programs for tests: their paths, which the build writes to
// fixture lists of "name=path" lines, and running them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// The path listed for the tool in the list file; a test failure when it is missing.
inline std::string listedTool(const std::filesystem::path& list, const std::string& name) {
  std::ifstream file(list);
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  }
  ADD_FAILURE() << "reference tool " << name << " is not listed in " << list;
  return name;
}

// Runs a shell command and returns its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

}  // namespace testing_support
