/*
 * Serves the CDVD remote calls: call dispatches on sid and writes the answer words at base, which
 * it returns. S-commands read the clock or answer from a fixed table. N-commands read sectors into
 * EE memory, fill a fixed block, or drive a stream. Stream state (streaming, streamLsn,
 * streamBufferSectors) persists between calls, so each stream read continues where the last one
 * ended. File searches fill a 32-byte record. Commands not handled here go to sif.fatal.
 */
#include "iop/cdvd_server.h"

#include <cstring>
#include <vector>

#include "common/format.h"
#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "platform/system.h"

namespace {

// N-commands.
constexpr u32 kRead = 1, kMechaBlock = 4, kStream = 9, kStatus = 14;
// N-commands 5 through 8 return with nothing written at base.
constexpr u32 kFirstNoOp = 5, kLastNoOp = 8;
// Sector read arguments.
constexpr u32 kReadLsn = 0, kReadCount = 4, kReadDestination = 8, kReadPattern = 14, kReadStatusArea = 16;
constexpr u32 kStatusAreaSize = 16;
// Stream commands and their arguments.
constexpr u32 kStreamLsn = 0, kStreamCount = 4, kStreamBuffer = 8, kStreamCommand = 12;
constexpr u32 kStStart = 1, kStRead = 2, kStStop = 3, kStSeek = 4, kStInit = 5, kStStat = 6, kStPause = 7,
              kStResume = 8, kStSeekF = 9;
// File search arguments.
constexpr u32 kSearchName = 36, kSearchNameMax = 255, kSearchRecord = 292;
// The record holds the extent at 0, the size at 4 and the name from 8. At most 15 name bytes in a
// zeroed 32-byte record leave the name always followed by a zero byte.
constexpr u32 kRecordSize = 32, kRecordName = 8, kRecordNameMax = 15;

// The 2,064-byte block N-command 4 fills, and its non-zero bytes.
constexpr u32 kMechaBlockSize = 2064;
struct FixedByte {
  u32 offset;
  u8 value;
};
// All bytes not listed stay zero after the block is cleared.
constexpr FixedByte kMechaBytes[] = {{0, 0x04}, {1, 0x02}, {2, 0xF2}, {4, 0x86}, {5, 0x72}, {17, 0x03}};

// Fixed S-command answers.
struct FixedAnswer {
  u32 function;
  u32 value;
};
// Searched in order by sCommand; a function found in none of them, nor the clock read, is fatal.
constexpr FixedAnswer kSAnswers[] = {{3, 20}, {4, 0}, {12, 10}, {22, 1}, {34, 1}};
constexpr u32 kReadClock = 1;

// Keeps the last two decimal digits, the tens in the high nibble: 59 gives 0x59, 123 gives 0x23.
u8 bcd(int value) { return static_cast<u8>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

u32 CdvdServer::call(Sif& sif, u32 function, u32 base, u32) {
  switch (sid) {
    case kInitId: setWords(sif, base, {1, 0x200, 0x200, 0}); break;
    case kSCommandId: sCommand(sif, function, base); break;
    case kNCommandId: nCommand(sif, function, base); break;
    case kSearchId: setWord(sif, base, search(sif, base)); break;
    default: setWord(sif, base, 2); break;  // kDiskReadyId, kDiskReady2Id
  }
  return base;
}

void CdvdServer::sCommand(Sif& sif, u32 function, u32 base) {
  if (function == kReadClock) {
    // The host time at start plus the whole seconds of emulated time, as
    // local calendar time in BCD digits.
    const s64 now = sif.rtcBase + static_cast<s64>(sif.cpu.mem.timers.cycles / kEeCyclesPerSecond);
    platform::CalendarTime t;
    // When the conversion fails, every field is 0 and so is every BCD byte.
    if (!platform::localCalendarTime(now, t)) t = {};
    // The lowest byte of each word stays 0. 13:45:07 gives low = 0x13450700.
    const u32 low = u32{bcd(t.second)} << 8 | u32{bcd(t.minute)} << 16 | u32{bcd(t.hour)} << 24;
    const u32 high = u32{bcd(t.day)} << 8 | u32{bcd(t.month)} << 16 | u32{bcd(t.year % 100)} << 24;
    setWords(sif, base, {1, low, high, 0});
    return;
  }
  for (const FixedAnswer& a : kSAnswers) {
    if (a.function != function) continue;
    setWord(sif, base, a.value);
    return;
  }
  sif.fatal(text::format("cdvd S-command 0x{:X}", function));
}

void CdvdServer::nCommand(Sif& sif, u32 function, u32 base) {
  switch (function) {
    case kRead: read(sif, base); return;
    case kMechaBlock:
      // When the destination does not cover 2,064 bytes of EE memory, nothing is written there,
      // yet the answer {1, 1} is still given.
      if (u8* block = sif.eePtr(word(sif, base), kMechaBlockSize)) {
        std::memset(block, 0, kMechaBlockSize);
        for (const FixedByte& b : kMechaBytes) block[b.offset] = b.value;
      }
      setWords(sif, base, {1, 1});
      return;
    case kStream: setWord(sif, base, stream(sif, base)); return;
    case kStatus: setWord(sif, base, 2); return;
    default:
      if (function >= kFirstNoOp && function <= kLastNoOp) return;
      sif.fatal(text::format("cdvd N-command {}", function));
      return;
  }
}

void CdvdServer::read(Sif& sif, u32 base) {
  const u32 lsn = word(sif, base + kReadLsn);
  const u32 count = word(sif, base + kReadCount);
  const u32 destination = word(sif, base + kReadDestination);
  const u8 pattern = byte(sif, base + kReadPattern);
  if (pattern != 0) {
    sif.fatal(text::format("sceCdRead with data pattern {}", pattern));
    return;
  }
  // The byte count in 64 bits: a count that reaches past EE memory is
  // unmapped, never a short wrapped length.
  const u64 bytes = u64{count} * kSectorSize;
  // A count of 0 gives 0 bytes and is passed to readSectors as it is.
  u8* to = bytes <= Memory::kRamSize ? sif.eePtr(destination, static_cast<u32>(bytes)) : nullptr;
  if (to == nullptr || !sif.disc.readSectors(lsn, count, to)) {
    sif.fatal(text::format("sceCdRead lsn {} x{} to 0x{:08X} failed", lsn, count, destination));
    return;
  }
  // The status area is cleared only after a read that succeeded, and only when its 16 bytes are
  // mapped.
  if (u8* status = sif.eePtr(word(sif, base + kReadStatusArea), kStatusAreaSize)) {
    std::memset(status, 0, kStatusAreaSize);
  }
  sif.log(text::format("cdRead lsn {} x{} -> 0x{:08X}", lsn, count, destination));
}

// The result is written at base by nCommand: 1 for accepted, the sector count for a read, 0 for a
// failure or a read without a stream.
u32 CdvdServer::stream(Sif& sif, u32 base) {
  const u32 lsn = word(sif, base + kStreamLsn);
  const u32 count = word(sif, base + kStreamCount);
  const u32 command = word(sif, base + kStreamCommand);
  switch (command) {
    case kStStart:
    case kStSeek:
    case kStSeekF:
      // Start and both seeks only set the position; no sectors move until a read.
      streamLsn = lsn;
      streaming = true;
      sif.log(text::format("cdSt{} lsn {}", command == kStStart ? "Start" : "Seek", lsn));
      return 1;
    case kStRead: {
      if (!streaming) return 0;
      const u64 bytes = u64{count} * kSectorSize;
      u8* to = bytes <= Memory::kRamSize ? sif.eePtr(word(sif, base + kStreamBuffer), static_cast<u32>(bytes))
                                         : nullptr;
      if (to == nullptr || !sif.disc.readSectors(streamLsn, count, to)) return 0;
      // Advanced only after a read that succeeded, so a failed read retries from the same sector.
      streamLsn += count;
      return count;
    }
    case kStStop: streaming = false; return 1;
    case kStInit:
      // The lsn argument carries the buffer's sector count here, and count the bank count.
      streamBufferSectors = lsn;
      sif.log(text::format("cdStInit buffer {} sectors, {} banks", lsn, count));
      return 1;
    case kStStat: return streaming ? streamBufferSectors : 0;
    case kStPause:
    case kStResume: return 1;
    default:
      sif.fatal(text::format("cdvd stream command {} (lsn {}, {} sectors)", command, lsn, count));
      return 0;
  }
}

u32 CdvdServer::search(Sif& sif, u32 base) {
  const std::string name = text(sif, base + kSearchName, kSearchNameMax);
  const std::optional<Iso9660::File> file = sif.disc.lookup(name);
  if (!file) {
    sif.log(text::format("cdSearchFile \"{}\" -> not found", name));
    return 0;
  }
  if (u8* record = sif.eePtr(word(sif, base + kSearchRecord), kRecordSize)) {
    std::memset(record, 0, kRecordSize);
    std::memcpy(record, &file->lba, 4);
    std::memcpy(record + 4, &file->size, 4);
    // When the path has no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // kept. "/DATA/FILE.BIN;1" gives "FILE.BIN;1", cut to 15 bytes.
    const std::string leaf = file->path.substr(file->path.rfind('/') + 1).substr(0, kRecordNameMax);
    std::memcpy(record + kRecordName, leaf.data(), leaf.size());
  }
  sif.log(text::format("cdSearchFile \"{}\" -> lsn {} size {}", name, file->lba, file->size));
  return 1;
}
