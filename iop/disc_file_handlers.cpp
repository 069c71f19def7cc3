#include "iop/disc_file_handlers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/format.h"
#include "disc/iso9660.h"
#include "iop/iop_kernel.h"
#include "iop/sif.h"

namespace {

constexpr s32 kNotFound = -2, kReadFailed = -5, kBadDescriptor = -9;
constexpr u32 kSector = Iso9660::kSectorSize;

// Seek origins: the start, the position; any other value the end.
constexpr u32 kSeekSet = 0, kSeekCurrent = 1;

// The file record cdSearchFile fills: first sector, size, then the name.
constexpr u32 kRecordSize = 32;
constexpr u32 kRecordSizeWord = 4, kRecordName = 8;
constexpr size_t kRecordNameLength = 15;  // characters before its NUL
constexpr const char* kVersionSuffix = ";1";

// The drive's fixed answers.
constexpr u32 kReady = 1;
constexpr u32 kDiscTypeDvd = 20;
constexpr u32 kDriveStatePaused = 2;

u32& reg(IopKernel& iop, int index) { return iop.regs.gpr[static_cast<size_t>(index)]; }
u32 arg(IopKernel& iop, int n) { return reg(iop, IopRegs::kA0 + n); }
void setV0(IopKernel& iop, s32 value) { reg(iop, IopRegs::kV0) = static_cast<u32>(value); }

// The name and " (not found)" when there is no such file, for the SIF log.
std::optional<Iso9660::File> find(IopKernel& iop, const char* what, const std::string& name) {
  std::optional<Iso9660::File> file = iop.sif.disc.lookup(name);
  iop.sif.log(text::format("iop: {} \"{}\"{}", what, name, file ? "" : " (not found)"));
  return file;
}

// a0 the path; a1, the open mode, is ignored: every file is read-only.
s32 open(IopKernel& iop) {
  const std::optional<Iso9660::File> file = find(iop, "open", iop.readString(arg(iop, 0)));
  if (!file) return kNotFound;
  iop.openFiles.push_back({file->lba, file->size, 0});
  return static_cast<s32>(iop.openFiles.size() - 1);
}

IopOpenFile* descriptor(IopKernel& iop, u32 fd) { return fd < iop.openFiles.size() ? &iop.openFiles[fd] : nullptr; }

// a0 descriptor, a1 buffer, a2 count. The buffer is checked before anything
// is read, and only the sectors that cover the bytes asked for are read: a
// file's recorded size says nothing about what the image holds.
s32 read(IopKernel& iop) {
  IopOpenFile* f = descriptor(iop, arg(iop, 0));
  if (f == nullptr) return kBadDescriptor;
  const u32 n = std::min(f->size - std::min(f->position, f->size), arg(iop, 2));
  if (n == 0) return 0;
  u8* destination = iop.hostBlock(arg(iop, 1), n);
  if (destination == nullptr) return kReadFailed;
  const u32 first = f->position / kSector;
  const u32 last = static_cast<u32>((u64{f->position} + n - 1) / kSector);
  std::vector<u8> sectors(u64{last - first + 1} * kSector);
  if (!iop.sif.disc.readSectors(f->firstSector + first, last - first + 1, sectors.data())) return kReadFailed;
  std::memcpy(destination, sectors.data() + (f->position % kSector), n);
  f->position += n;
  return static_cast<s32>(n);
}

// a0 descriptor, a1 signed offset, a2 origin; the position lands inside the file.
s32 seek(IopKernel& iop) {
  IopOpenFile* f = descriptor(iop, arg(iop, 0));
  if (f == nullptr) return kBadDescriptor;
  const u32 origin = arg(iop, 2);
  const s64 base = origin == kSeekSet ? 0 : origin == kSeekCurrent ? s64{f->position} : s64{f->size};
  const s64 p = std::clamp(base + static_cast<s32>(arg(iop, 1)), s64{0}, s64{f->size});
  f->position = static_cast<u32>(p);
  return static_cast<s32>(p);
}

// a0 first sector, a1 count, a2 buffer. The byte count is a 64-bit product:
// a count of 2M sectors or more must not wrap to a short one.
u32 readSectors(IopKernel& iop) {
  const u64 bytes = u64{arg(iop, 1)} * kSector;
  if (bytes > UINT32_MAX) return 0;
  u8* destination = iop.hostBlock(arg(iop, 2), static_cast<u32>(bytes));
  if (destination == nullptr) return 0;
  return iop.sif.disc.readSectors(arg(iop, 0), arg(iop, 1), destination) ? 1 : 0;
}

// a0 the file record, a1 the name.
u32 searchFile(IopKernel& iop) {
  const std::optional<Iso9660::File> file = find(iop, "cdSearchFile", iop.readString(arg(iop, 1)));
  if (!file) return 0;
  if (u8* record = iop.hostBlock(arg(iop, 0), kRecordSize)) {
    std::memset(record, 0, kRecordSize);
    std::memcpy(record, &file->lba, sizeof file->lba);
    std::memcpy(record + kRecordSizeWord, &file->size, sizeof file->size);
    const std::string name = (file->path.substr(file->path.rfind('/') + 1) + kVersionSuffix).substr(0, kRecordNameLength);
    std::memcpy(record + kRecordName, name.data(), name.size());
  }
  return 1;
}

}  // namespace

void addIomanHandlers(IopKernel& iop) {
  constexpr const char* kLibrary = "ioman";
  iop.addHle(kLibrary, 4, [&iop] { setV0(iop, open(iop)); });
  iop.addHle(kLibrary, 5, [&iop] { setV0(iop, 0); });  // closing keeps the record
  iop.addHle(kLibrary, 6, [&iop] { setV0(iop, read(iop)); });
  iop.addHle(kLibrary, 8, [&iop] { setV0(iop, seek(iop)); });
}

void addCdvdmanHandlers(IopKernel& iop) {
  constexpr const char* kLibrary = "cdvdman";
  auto answer = [&iop](s32 number, u32 value) { iop.addHle(kLibrary, number, [&iop, value] { reg(iop, IopRegs::kV0) = value; }); };
  answer(4, kReady);
  iop.addHle(kLibrary, 6, [&iop] { reg(iop, IopRegs::kV0) = readSectors(iop); });
  answer(8, 0);
  iop.addHle(kLibrary, 10, [&iop] { reg(iop, IopRegs::kV0) = searchFile(iop); });
  answer(11, 0);
  answer(12, kDiscTypeDvd);
  answer(13, kDriveStatePaused);
  answer(75, kReady);
}
