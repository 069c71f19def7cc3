#include "ee/elf_loader.h"

#include <algorithm>
#include <cstring>

#include "ee/memory.h"

namespace {

// ELF header fields used (32-bit layout).
constexpr size_t kHeaderSize = 52;
constexpr size_t kClass = 4;  // e_ident[EI_CLASS]: 1 = 32-bit
constexpr size_t kData = 5;   // e_ident[EI_DATA]: 1 = little-endian
constexpr size_t kMachine = 18;
constexpr size_t kEntry = 24;
constexpr size_t kPhoff = 28;
constexpr size_t kPhentsize = 42;
constexpr size_t kPhnum = 44;
constexpr u8 kClass32 = 1;
constexpr u8 kLittleEndian = 1;
constexpr u16 kMachineMips = 8;
// Program header fields.
constexpr u64 kPType = 0;
constexpr u64 kPOffset = 4;
constexpr u64 kPVaddr = 8;
constexpr u64 kPFilesz = 16;
constexpr u64 kPMemsz = 20;
constexpr u64 kPFlags = 24;
constexpr u32 kPtLoad = 1;
constexpr u64 kProgramHeaderSize = 32;  // the only e_phentsize of a 32-bit ELF

// A little-endian field at `at`, or 0 when any of it lies beyond the file.
template <typename T>
T field(std::span<const u8> file, u64 at) {
  if (at > file.size() || file.size() - at < sizeof(T)) return 0;
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{file[at + i]} << (8 * i));
  return value;
}

}  // namespace

bool loadElf(std::span<const u8> file, Memory& memory, ElfImage& out, std::string& error) {
  static constexpr u8 kMagic[4] = {0x7F, 'E', 'L', 'F'};
  if (file.size() < kHeaderSize || !std::equal(kMagic, kMagic + 4, file.begin())) {
    error = "not an ELF file";
    return false;
  }
  if (file[kClass] != kClass32 || file[kData] != kLittleEndian || field<u16>(file, kMachine) != kMachineMips) {
    error = "expected a 32-bit little-endian MIPS ELF";
    return false;
  }
  out.entry = field<u32>(file, kEntry);
  const u64 phoff = field<u32>(file, kPhoff);
  const u64 phentsize = field<u16>(file, kPhentsize);
  const u64 phnum = field<u16>(file, kPhnum);
  // The header table is read as the file gives it; a header size of 0 would
  // load one header e_phnum times.
  if (phnum != 0 && (phentsize != kProgramHeaderSize || phoff + phnum * phentsize > file.size())) {
    error = "not a loadable ELF";
    return false;
  }

  u64 loaded = 0;  // bytes of RAM the segments so far fill
  for (u64 i = 0; i < phnum; ++i) {
    const u64 q = phoff + i * phentsize;
    if (field<u32>(file, q + kPType) != kPtLoad) continue;
    ElfSegment segment;
    const u64 offset = field<u32>(file, q + kPOffset);
    segment.vaddr = field<u32>(file, q + kPVaddr);
    segment.fileSize = field<u32>(file, q + kPFilesz);
    segment.memSize = field<u32>(file, q + kPMemsz);
    segment.flags = field<u32>(file, q + kPFlags);

    // Main RAM only: the scratchpad and VU memory are refused.
    const u64 ramEnd = u64{segment.vaddr & Memory::kPhysicalMask} + segment.memSize;
    u8* destination = nullptr;
    if (segment.fileSize <= segment.memSize && offset + segment.fileSize <= file.size() && ramEnd <= Memory::kRamSize) {
      destination = memory.hostPtr(segment.vaddr, segment.memSize);
    }
    if (destination == nullptr) {
      error = "segment outside EE RAM or file";
      return false;
    }
    // Segments that together fill more than RAM overlap: nothing the console
    // could load, only work without end.
    loaded += segment.memSize;
    if (loaded > Memory::kRamSize) {
      error = "not a loadable ELF";
      return false;
    }
    std::memcpy(destination, file.data() + offset, segment.fileSize);
    std::memset(destination + segment.fileSize, 0, segment.memSize - segment.fileSize);
    out.segments.push_back(segment);
  }
  if (out.segments.empty()) {
    error = "no loadable segments";
    return false;
  }
  return true;
}
