#pragma once
// Hand-made ISO 9660 images for the cases a mastering tool never writes:
// broken records, loops, extents past the end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

class IsoBuilder {
public:
  static constexpr uint32_t kSector = 2048;
  static constexpr uint32_t kPvdSector = 16;

  explicit IsoBuilder(uint32_t sectors) : bytes_(size_t(sectors) * kSector, 0) {
    uint8_t* pvd = at(kPvdSector, 0);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
  }

  void setRoot(uint32_t lba, uint32_t size) {
    put32(at(kPvdSector, 158), lba);
    put32(at(kPvdSector, 166), size);
  }

  // One directory record. By default its length is 33 + the name, rounded up to
  // even, and the name-length byte is the name's; both can be forged.
  static std::vector<uint8_t> record(uint32_t lba, uint32_t size, bool directory, const std::string& name,
                                     size_t length = 0, size_t nameLength = SIZE_MAX) {
    if (length == 0) length = (33 + name.size() + 1) & ~size_t(1);
    std::vector<uint8_t> r(std::max<size_t>(length, 33 + name.size()), 0);
    r[0] = uint8_t(length);
    put32(&r[2], lba);
    put32(&r[10], size);
    r[25] = directory ? 2 : 0;
    r[32] = uint8_t(nameLength == SIZE_MAX ? name.size() : nameLength);
    std::memcpy(&r[33], name.data(), name.size());
    return r;
  }

  // Writes the records from the start of sector lba on, each record starting a
  // new sector when it would cross one; returns the directory's size in bytes.
  uint32_t directory(uint32_t lba, const std::vector<std::vector<uint8_t>>& records, bool withDots = true) {
    std::vector<std::vector<uint8_t>> all;
    if (withDots) {
      all.push_back(record(lba, 0, true, std::string(1, '\0')));
      all.push_back(record(lba, 0, true, std::string(1, '\1')));
    }
    all.insert(all.end(), records.begin(), records.end());
    size_t offset = 0;
    for (const auto& r : all) {
      if (offset % kSector + r.size() > kSector) offset = (offset / kSector + 1) * kSector;
      grow(lba, offset + r.size());
      std::memcpy(at(lba, 0) + offset, r.data(), r.size());
      offset += r.size();
    }
    // Fix the size of the "." record now that it is known.
    uint32_t size = uint32_t((offset + kSector - 1) / kSector * kSector);
    if (withDots) put32(at(lba, 10), size);
    return size;
  }

  void put(uint32_t lba, size_t offset, const std::string& data) {
    grow(lba, offset + data.size());
    std::memcpy(at(lba, 0) + offset, data.data(), data.size());
  }

  std::vector<uint8_t>& bytes() { return bytes_; }

  static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }

private:
  uint8_t* at(uint32_t lba, size_t offset) { return bytes_.data() + size_t(lba) * kSector + offset; }
  void grow(uint32_t lba, size_t end) {
    size_t need = size_t(lba) * kSector + end;
    if (need > bytes_.size()) bytes_.resize((need + kSector - 1) / kSector * kSector, 0);
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace testing_support
