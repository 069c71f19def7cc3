#pragma once
// Little-endian fields of data read from the disc. Every offset is 64-bit, so
// that an offset and a length taken from the data never wrap; a field not
// wholly inside the bytes reads as 0, and nothing past them is ever touched.
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

#include "common/types.h"

// Whether `length` bytes from `position` pass the end of `size` bytes. Written
// without the sum, which data from outside could make wrap.
constexpr bool runsPast(u64 position, u64 length, u64 size) {
  return position > size || length > size - position;
}

class ByteReader {
public:
  explicit ByteReader(std::span<const u8> bytes) : bytes_(bytes) {}

  template <typename T>
  T read(u64 offset) const {
    static_assert(std::is_arithmetic_v<T>);
    static_assert(std::endian::native == std::endian::little);
    if (runsPast(offset, sizeof(T), bytes_.size())) return T{};
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  u64 size() const { return bytes_.size(); }

private:
  std::span<const u8> bytes_;
};
