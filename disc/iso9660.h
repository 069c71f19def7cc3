#pragma once
// Reader of the player's disc image: a single-track ISO 9660 file of 2,048-byte
// sectors. The directory tree is walked once at open into a flat list of files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/types.h"

class Iso9660 {
public:
  struct File {
    std::string path;  // "/DIR/NAME.EXT": upper case, no version suffix
    u32 lba = 0;       // first 2,048-byte sector
    u32 size = 0;      // bytes
  };

  static constexpr u32 kSectorSize = 2048;
  static constexpr u64 kVolumeDescriptorOffset = 16 * kSectorSize;
  static constexpr int kMaxDepth = 16;  // directory levels below the root
  // A disc holds a few hundred files; a crafted tree that references the same
  // directories over and over is cut off here.
  static constexpr size_t kMaxRecords = 500'000;
  // A directory holds records of 34 bytes and more: a few thousand files fit in
  // well under a mebibyte. A larger recorded size is a broken record, and one
  // is buffered at every level of the walk, so it is refused, not allocated.
  static constexpr u32 kMaxDirectorySize = 16 << 20;

  bool open(const std::filesystem::path& image, std::string& error);

  // Finds a file by a plain path ("SYSTEM.CNF") or the console's device form
  // ("cdrom0:\\QRMT_582.19;1"); letter case is ignored.
  std::optional<File> lookup(std::string_view name) const;

  bool readSectors(u32 first, u32 count, u8* destination);
  // The file's bytes; empty when the image holds fewer than its size.
  std::vector<u8> readFile(const File& file);

  // The path form of the list for a name a caller passes in: the device
  // prefix and version suffix dropped, one slash per level, upper case. Names
  // read from the disc never go through it.
  static std::string normalizePath(std::string_view path);

  const std::vector<File>& files() const { return files_; }
  u64 imageSize() const { return imageSize_; }

private:
  bool walkDirectory(u32 lba, u32 size, const std::string& prefix, int depth);
  bool extentInImage(u32 lba, u64 bytes) const;

  std::ifstream stream_;
  std::vector<File> files_;
  std::unordered_set<u32> directoriesWalked_;  // first sectors of the directories read in this walk
  u64 imageSize_ = 0;
  size_t recordsWalked_ = 0;
};
