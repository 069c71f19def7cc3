#pragma once
// Game data in EE memory as the extras read it: little-endian through the
// host pointer of the value's bytes. An address that is not memory (registers,
// unmapped space) or a machine not there yet reads as 0; nothing here writes
// EE memory or records a memory error.
//
// A record whose address the game hands over is used only where all of its
// fields are memory: a wild pointer then never reaches the hardware registers.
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

// The fields [base + begin, base + end) of a record at `base`, when they are
// memory the game can keep a record in (not wrapping round the address
// space, not a register); null otherwise.
inline u8* gameFields(Memory& memory, u32 base, u32 begin, u32 end) {
  const u64 first = u64{base} + begin;
  if (first + (end - begin) > u64{0xFFFFFFFF} + 1) return nullptr;
  return memory.hostPtr(static_cast<u32>(first), end - begin);
}

inline bool isGameMemory(Memory& memory, u32 base, u32 begin, u32 end) {
  return gameFields(memory, base, begin, end) != nullptr;
}
