#pragma once
// The boot executable: a 32-bit little-endian MIPS ELF whose PT_LOAD segments
// are copied into EE main RAM.
#include <span>
#include <string>
#include <vector>

#include "common/types.h"

class Memory;

struct ElfSegment {
  u32 vaddr = 0;
  u32 fileSize = 0;
  u32 memSize = 0;
  u32 flags = 0;  // p_flags
};

struct ElfImage {
  u32 entry = 0;
  std::vector<ElfSegment> segments;  // loaded PT_LOAD headers, in header order
};

// Copies every PT_LOAD segment into RAM (the rest of its memory size zeroed)
// and appends it to out. False with a message when the file is not such an
// ELF, a segment lies outside RAM or the file, or nothing is loadable; the
// segments loaded before a failing one stay. Writes RAM directly: no stores
// are counted and no register is touched.
bool loadElf(std::span<const u8> file, Memory& memory, ElfImage& out, std::string& error);
