// The IRX module loader. A module is an ELF file of type 0xFF80 linked at
// address 0: one loadable image, a module-information header (the start
// routine's and gp's offsets) and relocation sections that move it to
// wherever the IOP's allocator puts it. The loader copies the image there,
// relocates it, binds its imports and runs its start routine on a thread of
// its own; what the routine returns says whether the module stays.
//
// Every field of the file is read through one bounded little-endian reader:
// a field not wholly inside the file reads 0.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/sif.h"

namespace {

constexpr u32 kElfMagic = 0x464C457F;
constexpr u16 kIrxType = 0xFF80;
constexpr u64 kMinImage = 18;  // through the type field

// ELF header fields.
constexpr u64 kType = 16;
constexpr u64 kProgramHeaders = 28;
constexpr u64 kSectionHeaders = 32;
constexpr u64 kProgramEntrySize = 42;
constexpr u64 kProgramCount = 44;
constexpr u64 kSectionEntrySize = 46;
constexpr u64 kSectionCount = 48;
constexpr u64 kProgramTableNeeds = 46;  // bytes the file needs for its program headers to be read
constexpr u64 kSectionTableNeeds = 50;

// Program headers.
constexpr u32 kModuleInfo = 0x70000080;
constexpr u32 kLoadable = 1;
constexpr u64 kSegmentType = 0;
constexpr u64 kSegmentOffset = 4;
constexpr u64 kSegmentFileSize = 16;
constexpr u64 kSegmentMemorySize = 20;
// The module information.
constexpr u64 kEntryOffset = 4;
constexpr u64 kGpOffset = 8;

// Section headers and relocation entries.
constexpr u32 kRelocationSection = 9;
constexpr u64 kSectionType = 4;
constexpr u64 kSectionOffset = 16;
constexpr u64 kSectionSize = 20;
constexpr u64 kRelocationSize = 8;
constexpr u32 kRelocationTypeMask = 0xFF;

enum Relocation : u32 { kNone = 0, kWord = 2, kJumpTarget = 4, kHigh16 = 5, kLow16 = 6 };
constexpr u32 kJumpTargetMask = 0x03FFFFFF;
constexpr u32 kHighHalf = 0xFFFF0000;
constexpr u32 kLowHalf = 0xFFFF;
constexpr u32 kHalfRound = 0x8000;  // the high half's share of a negative low half

// The start routine's thread, and the block of its arguments: argv[0], the
// end of the list, then the path from +16.
constexpr u32 kStartStackSize = 4096;
constexpr s32 kStartPriority = 8;
constexpr u32 kArgumentEnd = 4;
constexpr u32 kArgumentPath = 16;
constexpr u32 kStartArgc = 1;
constexpr u32 kStayMask = 3;  // the low bits of the start routine's result
constexpr s32 kNoResidentEnd = 1;

// What the program headers say; the last header of each kind counts.
struct Segments {
  bool moduleInfo = false;
  u32 infoOffset = 0;
  u32 fileOffset = 0;
  u32 fileSize = 0;
  u32 memorySize = 0;
};

Segments readSegments(const ByteReader& image) {
  Segments s;
  if (image.size() < kProgramTableNeeds) return s;
  const u64 table = image.read<u32>(kProgramHeaders);
  const u64 entrySize = image.read<u16>(kProgramEntrySize);
  const u32 count = image.read<u16>(kProgramCount);
  for (u32 i = 0; i < count; ++i) {
    const u64 header = table + i * entrySize;
    const u32 type = image.read<u32>(header + kSegmentType);
    if (type == kModuleInfo) {
      s.moduleInfo = true;
      s.infoOffset = image.read<u32>(header + kSegmentOffset);
    } else if (type == kLoadable) {
      s.fileOffset = image.read<u32>(header + kSegmentOffset);
      s.fileSize = image.read<u32>(header + kSegmentFileSize);
      s.memorySize = image.read<u32>(header + kSegmentMemorySize);
    }
  }
  return s;
}

// A file part larger than its room in memory would be copied past the block.
bool wellFormed(const Segments& s, u64 imageSize) {
  return s.moduleInfo && s.memorySize != 0 && u64{s.fileOffset} + s.fileSize <= imageSize &&
         s.fileSize <= s.memorySize;
}

u32 loadWord(const u8* at) {
  u32 value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void storeWord(u8* at, u32 value) { std::memcpy(at, &value, sizeof value); }

// Moves the image in `block` (`size` bytes, placed at `base`) by the
// relocation sections; false with the message at a type it does not know.
// High halves wait for the next low half, across sections.
bool relocate(const ByteReader& image, u8* block, u32 size, u32 base, std::string& message) {
  if (image.size() < kSectionTableNeeds) return true;
  const u64 table = image.read<u32>(kSectionHeaders);
  const u64 entrySize = image.read<u16>(kSectionEntrySize);
  const u32 count = image.read<u16>(kSectionCount);
  std::vector<u32> pendingHigh;
  for (u32 i = 0; i < count; ++i) {
    const u64 header = table + i * entrySize;
    if (image.read<u32>(header + kSectionType) != kRelocationSection) continue;
    const u64 first = image.read<u32>(header + kSectionOffset);
    const u64 end = first + image.read<u32>(header + kSectionSize) / kRelocationSize * kRelocationSize;
    // Entries past the file's end read as zeros, type 0: nothing to walk.
    for (u64 entry = first; entry < end && entry < image.size(); entry += kRelocationSize) {
      const u32 offset = image.read<u32>(entry);
      const u32 type = image.read<u32>(entry + 4) & kRelocationTypeMask;
      if (u64{offset} + 4 > size) continue;
      u8* at = block + offset;
      const u32 w = loadWord(at);
      switch (type) {
        case kNone: break;
        case kWord: storeWord(at, w + base); break;
        case kJumpTarget: storeWord(at, (w & ~kJumpTargetMask) | (((w & kJumpTargetMask) + base / 4) & kJumpTargetMask)); break;
        case kHigh16: pendingHigh.push_back(offset); break;
        case kLow16: {
          const u32 low = static_cast<u32>(static_cast<s32>(static_cast<s16>(w & kLowHalf)));
          for (const u32 h : pendingHigh) {
            const u32 high = loadWord(block + h);
            storeWord(block + h, (high & kHighHalf) | (((high << 16) + low + base + kHalfRound) >> 16));
          }
          pendingHigh.clear();
          storeWord(at, (w & kHighHalf) | ((low + base) & kLowHalf));
          break;
        }
        default: message = text::format("relocation type {} at +0x{:X}", type, offset); return false;
      }
    }
  }
  return true;
}

// The file name the path ends in, without its version: "MODSD.IRX" of
// "cdrom0:\SOUND\MODSD.IRX;1".
std::string moduleName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find(';'));
}

}  // namespace

// A block the allocator handed out, when all of it lies in RAM: a failed
// allocation returns the old top, which may be the very end of RAM.
u8* IopKernel::ramBlock(u32 address, u64 size) {
  return u64{address} + size <= Sif::kIopRamSize ? sif.iopPtr(address, static_cast<u32>(size)) : nullptr;
}

bool IopKernel::loadModule(const std::vector<u8>& bytes, const std::string& path, std::string& message) {
  const ByteReader image(bytes);
  if (image.size() < kMinImage || image.read<u32>(0) != kElfMagic || image.read<u16>(kType) != kIrxType) {
    message = "not an IRX module";
    return false;
  }
  const Segments segments = readSegments(image);
  if (!wellFormed(segments, image.size())) {
    message = "malformed IRX headers";
    return false;
  }

  const u32 size = segments.memorySize;
  const u32 base = sif.allocIop(size);
  u8* block = ramBlock(base, size);
  if (block == nullptr) {
    message = "out of IOP memory";
    return false;
  }
  std::memset(block, 0, size);
  std::copy_n(bytes.begin() + segments.fileOffset, segments.fileSize, block);
  if (!relocate(image, block, size, base, message)) return false;

  modules.push_back({moduleName(path), base, size});
  linkImports(base, segments.fileSize);
  if (!error.empty()) {
    message = error;
    return false;
  }

  // argc 1, argv[0] the path.
  const u64 blockSize = path.size() + kArgumentPath + 1;
  const u32 arguments = sif.allocIop(static_cast<u32>(std::min<u64>(blockSize, Sif::kIopRamSize)));
  if (u8* at = ramBlock(arguments, blockSize)) {
    storeWord(at, arguments + kArgumentPath);
    storeWord(at + kArgumentEnd, 0);
    std::memcpy(at + kArgumentPath, path.c_str(), path.size() + 1);
  }

  const u32 entry = image.read<u32>(u64{segments.infoOffset} + kEntryOffset);
  const u32 gp = image.read<u32>(u64{segments.infoOffset} + kGpOffset);
  const int thread = createThread(base + entry, kStartStackSize, kStartPriority, base + gp);
  startThread(thread, kStartArgc, arguments);
  const u64 before = instructions;
  if (!runThreads(kStartBudget, thread)) {
    message = !error.empty() ? error : text::format("start routine did not finish ({} instructions)", instructions - before);
    return false;
  }
  IopThread& started = threads[static_cast<size_t>(thread)];
  const s32 result = static_cast<s32>(started.context.gpr[IopRegs::kV0]);
  started.used = false;  // like a deleted thread, it serves no queue any more
  forgetRpcThread(thread);
  sif.log(text::format("iop: {} loaded at 0x{:06X} (start returned {}, {} instructions)", path, base, result,
                       instructions - before));
  if ((result & kStayMask) == kNoResidentEnd) {
    message = "module chose not to stay resident";
    return false;
  }
  return true;
}

std::string IopKernel::symbolize(u32 address) const {
  const u32 offset = address & Sif::kIopAddressMask;
  for (const IopModule& m : modules) {
    if (offset >= m.base && offset - m.base < m.size) return text::format("{}+0x{:X}", m.name, offset - m.base);
  }
  return text::format("0x{:08X}", address);
}
