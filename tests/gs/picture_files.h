#pragma once
// Golden pictures as plain-text PPM files, for ImageMagick to compare with the
// frame dumps' BMP.
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/types.h"

namespace testing_support {

// Pixels with R in bits 0-7, G 8-15, B 16-23; rows from the top.
inline void writePpm(const std::filesystem::path& path, const std::vector<u32>& pixels, int width, int height) {
  std::ofstream out(path);
  out << "P3\n" << width << " " << height << "\n255\n";
  for (u32 p : pixels) out << (p & 0xFF) << " " << ((p >> 8) & 0xFF) << " " << ((p >> 16) & 0xFF) << "\n";
}

}  // namespace testing_support
