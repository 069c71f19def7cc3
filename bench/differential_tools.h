#pragma once
// What the benchmarks that run the differential fixture programs share: the
// fixture folder, shell quoting, whole files and the qemu paths listed in
// differential-tools.txt.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

inline const std::filesystem::path kFixtures = VELMIRE_FIXTURE_DIR;

inline std::string quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path from differential-tools.txt ("qemu-mipsel", "qemu-mipsn32el").
inline std::string tool(const std::string& name) {
  std::ifstream file(kFixtures / "differential-tools.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  }
  return name;
}

}  // namespace bench
