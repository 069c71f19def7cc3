#pragma once
// What tools outside the program say of a disc image: xorriso's report of
// each file's first sector and size, and the image's bytes at a sector (what
// dd reads with bs=2048 skip=LBA).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

struct DiscFileReference {
  uint32_t lba = 0;
  uint32_t size = 0;
};

// Path on the disc ("/DATA/FOUR.BIN") -> first sector and size, from
// `xorriso -find / -type f -exec report_lba`.
inline std::map<std::string, DiscFileReference> xorrisoFiles(const std::filesystem::path& image) {
  std::map<std::string, DiscFileReference> files;
  const std::string command = "xorriso -no_rc -indev " + shellQuote(image.string()) +
                              " -find / -type f -exec report_lba -- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return files;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned xt, lba, blocks, size;
    char path[512];
    if (std::sscanf(line, "File data lba: %u , %u , %u , %u , '%511[^']'", &xt, &lba, &blocks, &size, path) == 5) {
      files[path] = {lba, size};
    }
  }
  pclose(pipe);
  return files;
}

// `count` sectors of the image from sector `lba`.
inline std::vector<uint8_t> imageSectors(const std::filesystem::path& image, uint32_t lba, uint32_t count) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(lba) * 2048);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2048);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace testing_support
