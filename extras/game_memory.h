#pragma once
// Game data in EE memory as the extras read it: little-endian through the
// host pointer of the value's bytes. An address that is not memory (registers,
// unmapped space) or a machine not there yet reads as 0; nothing here writes
// EE memory or records a memory error.
#include <cstring>
#include <type_traits>

#include "common/types.h"
#include "ee/memory.h"

template <typename T>
T readGame(Memory* memory, u32 address) {
  static_assert(std::is_arithmetic_v<T>);
  if (memory == nullptr) return T{};
  const u8* bytes = memory->hostPtr(address, sizeof(T));
  if (bytes == nullptr) return T{};
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}
