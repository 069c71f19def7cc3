#include "disc/iso9660.h"

#include <cstring>

#include "common/utf8_path.h"

namespace {

// Offsets in the primary volume descriptor and in a directory record.
constexpr size_t kPvdIdentifier = 1;
constexpr size_t kPvdRootLba = 158;
constexpr size_t kPvdRootSize = 166;
constexpr size_t kRecordLba = 2;
constexpr size_t kRecordSize = 10;
constexpr size_t kRecordFlags = 25;
constexpr size_t kRecordNameLength = 32;
constexpr size_t kRecordName = 33;
constexpr size_t kMinRecordLength = 34;
constexpr u8 kFlagDirectory = 0x02;

u32 le32(const u8* p) {
  return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// A name as the disc records it, or false when it holds what no name may: a
// path or device separator, or a control byte.
bool validRecordName(std::string_view name) {
  constexpr unsigned char kDelete = 0x7F;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ':' || c == '/' || c == '\\' || byte < 0x20 || byte == kDelete) return false;
  }
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

u64 roundUpToSectors(u64 bytes) {
  return (bytes + Iso9660::kSectorSize - 1) / Iso9660::kSectorSize * Iso9660::kSectorSize;
}

}  // namespace

std::string Iso9660::normalizePath(std::string_view path) {
  if (size_t colon = path.find(':'); colon != std::string_view::npos) path.remove_prefix(colon + 1);
  if (size_t semicolon = path.find(';'); semicolon != std::string_view::npos) path = path.substr(0, semicolon);
  std::string result = "/";
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (result.back() != '/') result += '/';
    } else {
      result += c;
    }
  }
  return upperAscii(result);
}

bool Iso9660::open(const std::filesystem::path& image, std::string& error) {
  stream_ = std::ifstream(image, std::ios::binary);
  files_.clear();
  directoriesWalked_.clear();
  imageSize_ = 0;
  recordsWalked_ = 0;
  if (!stream_) {
    error = "cannot open " + utf8FromPath(image);
    return false;
  }
  stream_.seekg(0, std::ios::end);
  std::streamoff end = stream_.tellg();
  imageSize_ = end > 0 ? u64(end) : 0;

  u8 descriptor[kSectorSize];
  if (imageSize_ < kVolumeDescriptorOffset + kSectorSize || !readSectors(16, 1, descriptor) ||
      std::memcmp(descriptor + kPvdIdentifier, "CD001", 5) != 0) {
    error = "not an ISO9660 image";
    return false;
  }
  if (!walkDirectory(le32(descriptor + kPvdRootLba), le32(descriptor + kPvdRootSize), "", 0)) {
    error = "corrupt directory tree";
    return false;
  }
  return true;
}

bool Iso9660::extentInImage(u32 lba, u64 bytes) const {
  return u64(lba) * kSectorSize + bytes <= imageSize_;
}

bool Iso9660::walkDirectory(u32 lba, u32 size, const std::string& prefix, int depth) {
  if (depth > kMaxDepth || size > kMaxDirectorySize) return false;
  // An empty directory contributes nothing, wherever its extent is said to lie.
  if (size == 0) return true;
  const u64 extent = roundUpToSectors(size);
  if (!extentInImage(lba, extent)) return false;
  // Two records that lead to one directory would have its subtree walked again
  // at every such fork: twice per level is 65,536 walks at the bottom.
  if (!directoriesWalked_.insert(lba).second) return false;
  std::vector<u8> buffer(extent);
  if (!readSectors(lba, u32(extent / kSectorSize), buffer.data())) return false;

  size_t g = 0;
  while (g < size) {
    const size_t length = buffer[g];
    if (length == 0) {
      // Records never cross a sector: the rest of this one is padding.
      g = g / kSectorSize * kSectorSize + kSectorSize;
      continue;
    }
    const u8* record = buffer.data() + g;
    g += length;
    if (g > buffer.size() || length < kMinRecordLength) return false;
    const size_t nameLength = record[kRecordNameLength];
    if (kRecordName + nameLength > length) return false;
    if (++recordsWalked_ > kMaxRecords) return false;

    std::string_view name(reinterpret_cast<const char*>(record + kRecordName), nameLength);
    const bool selfOrParent = nameLength == 1 && (name[0] == '\0' || name[0] == '\1');
    if (selfOrParent) continue;
    if (!validRecordName(name)) return false;
    if (size_t semicolon = name.find(';'); semicolon != std::string_view::npos) name = name.substr(0, semicolon);
    // An empty name (none at all, or only a version) would make a path with
    // "//" in it, which no look-up can name: the tree is broken.
    if (name.empty()) return false;
    std::string full = prefix + "/" + upperAscii(name);

    const u32 childLba = le32(record + kRecordLba);
    const u32 childSize = le32(record + kRecordSize);
    if (record[kRecordFlags] & kFlagDirectory) {
      if (!walkDirectory(childLba, childSize, full, depth + 1)) return false;
    } else {
      files_.push_back({std::move(full), childLba, childSize});
    }
  }
  return true;
}

std::optional<Iso9660::File> Iso9660::lookup(std::string_view name) const {
  const std::string wanted = normalizePath(name);
  for (const File& file : files_)
    if (file.path == wanted) return file;
  return std::nullopt;
}

bool Iso9660::readSectors(u32 first, u32 count, u8* destination) {
  const u64 bytes = u64(count) * kSectorSize;
  stream_.clear();
  stream_.seekg(std::streamoff(u64(first) * kSectorSize));
  stream_.read(reinterpret_cast<char*>(destination), std::streamsize(bytes));
  return u64(stream_.gcount()) == bytes;
}

std::vector<u8> Iso9660::readFile(const File& file) {
  // A recorded size past the image's end is never allocated.
  if (!extentInImage(file.lba, file.size)) return {};
  std::vector<u8> bytes(file.size);
  stream_.clear();
  stream_.seekg(std::streamoff(u64(file.lba) * kSectorSize));
  stream_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!stream_) return {};
  return bytes;
}
