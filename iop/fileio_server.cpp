/*
 * Dispatches the fileio functions by number and replies in two ways. The version function writes
 * an 8-byte text into the IOP-side buffer and returns at once. Every other handled function gets a
 * completion: its result goes into an eight-word record, word 0 of the request buffer becomes 1,
 * and a completion packet is queued whose delivery copies the record into EE memory at
 * kFileioCompletionAddress. Open, close, read and seek share the `files` table, whose descriptor
 * is the slot's position.
 */
#include "iop/fileio_server.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "common/format.h"
#include "disc/iso9660.h"
#include "ee/memory.h"

namespace {

// Functions.
constexpr u32 kOpen = 0, kClose = 1, kRead = 2, kWrite = 3, kSeek = 4, kFifth = 5, kVersion = 255;
// Arguments.
constexpr u32 kArgDescriptor = 12, kArgMode = 12, kArgName = 20, kNameMax = 1023;
// Offsets are per function, so they overlap: read's destination and seek's offset are both the
// word at 16, and read's size and seek's origin both the word at 20.
constexpr u32 kArgDestination = 16, kArgSize = 20, kArgOffset = 16, kArgOrigin = 20;
constexpr u32 kModeWrite = 0x2;
constexpr u32 kOriginStart = 0, kOriginCurrent = 1;
constexpr s64 kMaxPosition = 0x7FFFFFFF;  // a larger position would read as an error code
constexpr u32 kSectorSize = Iso9660::kSectorSize;
constexpr const char* kDiscPrefixes[] = {"cdrom0:", "cdrom:"};

// Error results.
constexpr s32 kNoEntry = -2, kBadDescriptor = -9, kInvalid = -22, kReadOnly = -30;

// The completion record: request words 0-2 echoed (word 2 at most 4), the
// function and the result.
constexpr u32 kRecordWords = 8;
constexpr u32 kRecordWord3Max = 4;

}  // namespace

u32 FileioServer::call(Sif& sif, u32 function, u32 base, u32 sendSize) {
  s32 result = 0;
  switch (function) {
    case kOpen: result = open(sif, base); break;
    case kClose: result = close(sif, base); break;
    case kRead: result = read(sif, base); break;
    case kWrite: result = kReadOnly; break;
    case kSeek: result = seek(sif, base); break;
    // Function 5 does nothing but still gets a completion record with result 0.
    case kFifth: result = 0; break;
    case kVersion:
      // The version reply sets no status word and sends no completion packet.
      if (u8* p = sif.iopPtr(base, 8)) std::memcpy(p, "3000\0\0\0\0", 8);
      return base;
    default: sif.fatal(text::format("fileio function {} ({} bytes)", function, sendSize)); return base;
  }
  // The record must be built before word 0 is overwritten below. For request words {7, 9, 12},
  // function 2 and result 100, it is {7, 2, 9, 4, 100, 0, 0, 0}.
  const std::array<u32, kRecordWords> record = {
      word(sif, base), function, word(sif, base + 4), std::min(word(sif, base + 8), kRecordWord3Max),
      static_cast<u32>(result), 0, 0, 0};
  setWord(sif, base, 1);
  // The record is written when the completion packet reaches the EE.
  sif.queueReply(kCompletionCommand, {}, [&sif, record] {
    // When the EE address does not map, the record is dropped without an error.
    if (u8* to = sif.eePtr(kFileioCompletionAddress, sizeof record)) std::memcpy(to, record.data(), sizeof record);
  });
  return base;
}

// Null for a descriptor past the table or for a closed slot.
FileioServer::OpenFile* FileioServer::openFile(u32 descriptor) {
  return descriptor < files.size() && files[descriptor].inUse ? &files[descriptor] : nullptr;
}

s32 FileioServer::open(Sif& sif, u32 base) {
  const std::string name = text(sif, base + kArgName, kNameMax);
  s32 result = kNoEntry;
  const bool onDisc = std::any_of(std::begin(kDiscPrefixes), std::end(kDiscPrefixes),
                                  [&](const char* prefix) { return name.starts_with(prefix); });
  // The write bit is tested first, so a write-mode open of any name gives kReadOnly, even a name
  // not on the disc.
  if ((word(sif, base + kArgMode) & kModeWrite) != 0) {
    result = kReadOnly;
  } else if (onDisc) {
    if (const std::optional<Iso9660::File> file = sif.disc.lookup(name)) {
      // The lowest closed slot is reused. With 0 and 2 open and 1 closed, the new descriptor is 1;
      // with none closed, the table grows.
      const auto free = std::find_if(files.begin(), files.end(), [](const OpenFile& f) { return !f.inUse; });
      const size_t descriptor = free != files.end() ? static_cast<size_t>(free - files.begin()) : files.size();
      if (descriptor == files.size()) files.emplace_back();
      files[descriptor] = {true, file->path, file->lba, file->size, 0};
      result = static_cast<s32>(descriptor);
    }
  }
  sif.log(text::format("fioOpen \"{}\" -> {}", name, result));
  return result;
}

s32 FileioServer::close(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kBadDescriptor;
  f->inUse = false;
  return 0;
}

s32 FileioServer::read(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kBadDescriptor;
  // Seek may leave the position past the size, so `left` can be 0 and the read returns 0.
  const u32 left = f->position < f->size ? f->size - f->position : 0;
  const u32 length = std::min(word(sif, base + kArgSize), left);
  if (length == 0) return 0;
  // The destination is checked for the whole length before any sector is read.
  u8* to = sif.eePtr(word(sif, base + kArgDestination), length);
  if (to == nullptr) return kInvalid;
  // Whole sectors from the one holding the position to the one holding the last byte.
  const u32 first = f->position / kSectorSize;
  // Worked example: position 2000 and length 100 give first 0 and last 2099 / 2048 = 1. Two
  // sectors are read and copying starts at byte 2000. The 64-bit sum keeps a position near 2^32
  // from wrapping.
  const u32 last = static_cast<u32>((u64{f->position} + length - 1) / kSectorSize);
  std::vector<u8> sectors(u64{last - first + 1} * kSectorSize, 0);
  if (!sif.disc.readSectors(f->firstSector + first, last - first + 1, sectors.data())) return kInvalid;
  std::memcpy(to, sectors.data() + f->position % kSectorSize, length);
  f->position += length;
  return static_cast<s32>(length);
}

s32 FileioServer::seek(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kBadDescriptor;
  const u32 origin = word(sif, base + kArgOrigin);
  // Any origin other than 0 or 1 counts from the file's size.
  const s64 from = origin == kOriginStart ? 0 : origin == kOriginCurrent ? s64{f->position} : s64{f->size};
  // The offset is signed. With size 5000, origin 2 and offset -1000, the position is 4000.
  // Positions past the end are accepted.
  const s64 position = from + static_cast<s32>(word(sif, base + kArgOffset));
  // A rejected position leaves the old one in place.
  if (position < 0 || position > kMaxPosition) return kInvalid;
  f->position = static_cast<u32>(position);
  return static_cast<s32>(position);
}
