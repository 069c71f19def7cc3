#pragma once
// The generators' last step: the source text to its file.
#include <cstdio>
#include <fstream>
#include <string>

// The process's exit code: 0, or 1 with a message when the file cannot be written.
inline int writeSource(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}
