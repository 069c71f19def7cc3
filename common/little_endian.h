#pragma once
// Little-endian fields of the files the program writes (BMP, WAVE headers),
// appended to or set in a byte string.
#include <string>

#include "common/types.h"

inline void appendLe16(std::string& out, u32 v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void appendLe32(std::string& out, u32 v) {
  appendLe16(out, v & 0xFFFF);
  appendLe16(out, v >> 16);
}

inline void setLe32(std::string& out, size_t offset, u32 v) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
