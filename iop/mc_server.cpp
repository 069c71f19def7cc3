/*
 * Serves the memory-card RPC from a host folder. call passes each function number to a member that
 * reads its arguments from the buffer at base, and it writes the member's result back as the first
 * word there. open hands out descriptors that index files, a table of slots that close frees for
 * reuse. seek, read and write check the descriptor through openFile and keep a position for each
 * file. They open the host file again on every call instead of holding a handle. write rebuilds
 * the whole file and swaps it in through a temporary in workFolder, which the constructor empties.
 */
#include "iop/mc_server.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/format.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Functions.
constexpr u32 kGetInfo = 1, kOpen = 2, kClose = 3, kSeek = 4, kRead = 5, kWrite = 6, kGetDir = 13, kSetInfo = 14,
              kDelete = 15, kFormat = 16, kFreeEntries = 18, kVersion = 254;
// These functions get result 0 with no work done. Any number that is neither here nor in the
// switch is fatal.
constexpr u32 kNoOps[] = {10, 17, 21, 53};

// Results.
constexpr s32 kNoCard = -10, kHostFailed = -3, kNotFound = -4, kRefused = -5, kTooManyFiles = -7;

// Arguments.
constexpr u32 kArgPort = 0, kArgInfoPort = 4, kArgInfoSlot = 8, kArgInfoBlock = 28;
// The offsets are into the argument buffer, and different functions use the same offset for
// different fields: +20 is open's name, seek's origin and write's lead count.
constexpr u32 kArgDescriptor = 0, kArgMode = 8, kArgName = 20, kNameMax = 1023;
constexpr u32 kArgOffset = 16, kArgOrigin = 20;
constexpr u32 kArgSize = 12, kArgLeadCount = 20, kArgData = 24, kArgReadArea = 28, kArgLeadBytes = 32;
constexpr u32 kLeadMax = 16, kReadAreaSize = 16;
constexpr u32 kModeWrite = 0x2, kModeCreate = 0x200;
constexpr u32 kModeMkdir = 0x40;
// Any origin other than these two counts from the end of the file.
constexpr u32 kOriginStart = 0, kOriginCurrent = 1;

// The information block.
constexpr u32 kInfoBlockSize = 148, kInfoType = 0, kInfoFree = 4, kInfoFormatted = 144;
constexpr u32 kCardType = 2;

// Function 254's three words.
constexpr u32 kVersionWords[] = {0, 522, 526};

bool isCardPort(u32 port) { return port == 0; }  // only port 0 has a card

void put32(u8* at, u32 value) { std::memcpy(at, &value, 4); }

}  // namespace

// An error here is ignored, so a work folder that does not exist is not a failure.
McServer::McServer(fs::path cardFolder) : folder(std::move(cardFolder)) {
  std::error_code ec;
  fs::remove_all(workFolder(), ec);  // temporary files of a run that ended mid-write
}

// A negative result code is written as its two's-complement word. The version function writes its
// three words instead, and an unknown function returns before anything is written.
u32 McServer::call(Sif& sif, u32 function, u32 base, u32 sendSize) {
  s32 result = 0;
  switch (function) {
    case kGetInfo: result = getInfo(sif, base); break;
    case kOpen: result = open(sif, base); break;
    case kClose: result = close(sif, base); break;
    case kSeek: result = seek(sif, base); break;
    case kRead: result = read(sif, base); break;
    case kWrite: result = write(sif, base); break;
    case kGetDir: result = getDir(sif, base); break;
    case kSetInfo: result = setInfo(sif, base); break;
    case kDelete: result = remove(sif, base); break;
    case kFormat: result = format(sif, base); break;
    case kFreeEntries: result = freeEntries(sif, base); break;
    case kVersion:
      setWords(sif, base, {kVersionWords[0], kVersionWords[1], kVersionWords[2]});
      return base;
    default:
      if (std::find(std::begin(kNoOps), std::end(kNoOps), function) != std::end(kNoOps)) break;
      sif.fatal(text::format("mcserv function 0x{:X} ({} bytes)", function, sendSize));
      return base;
  }
  setWord(sif, base, static_cast<u32>(result));
  return base;
}

// A descriptor past the table, or one whose slot has been closed, gives null, and each caller
// turns that into an error code.
McServer::OpenFile* McServer::openFile(u32 descriptor) {
  return descriptor < files.size() && files[descriptor].inUse ? &files[descriptor] : nullptr;
}

s32 McServer::getInfo(Sif& sif, u32 base) {
  const u32 port = word(sif, base + kArgInfoPort);
  const u32 slot = word(sif, base + kArgInfoSlot);
  const u32 blockAddress = word(sif, base + kArgInfoBlock);
  u32 type = 0, free = 0, formatted = 0;
  s32 result = kNoCard;
  if (port == 0) {
    std::error_code ec;
    fs::create_directories(cardRoot(), ec);
    if (ec) {
      sif.fatal(text::format("memory card folder {}: {}", cardRoot().string(), ec.message()));
    } else {
      type = kCardType;
      free = freeClusters(sif);
      formatted = 1;
    }
    // The first query of port 0 returns -1 and every later one returns 0, even when creating the
    // folder failed.
    result = infoReported ? 0 : -1;
    infoReported = true;
  }
  // Other ports still get the block, filled with zeros. If the block address is not in EE memory,
  // nothing is written and the result is still returned.
  if (u8* block = sif.eePtr(blockAddress, kInfoBlockSize)) {
    put32(block + kInfoType, type);
    put32(block + kInfoFree, free);
    put32(block + kInfoFormatted, formatted);
  }
  sif.log(text::format("mcGetInfo port {} slot {} -> {} (type {}, free {}, formatted {}) block 0x{:08X}", port, slot,
                       result, type, free, formatted, blockAddress));
  return result;
}

// Each regular file counts its size rounded up to whole clusters plus one, and anything else
// counts 2. For example, a file of kClusterSize + 1 bytes uses 3 clusters.
u32 McServer::freeClusters(Sif& sif) const {
  u64 used = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(cardRoot(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    const bool regular = it->is_regular_file(sizeError);
    const u64 size = regular ? it->file_size(sizeError) : 0;
    // A failure to read an entry or a size stops the walk, is fatal and reports 0 free.
    if (sizeError) {
      ec = sizeError;
      break;
    }
    used += regular ? (size + kClusterSize - 1) / kClusterSize + 1 : 2;
  }
  if (ec) {
    sif.fatal(text::format("memory card folder {}: {}", cardRoot().string(), ec.message()));
    return 0;
  }
  // Use beyond the card's capacity saturates to 0 instead of wrapping.
  return used >= kCardClusters ? 0 : static_cast<u32>(kCardClusters - used);
}

s32 McServer::open(Sif& sif, u32 base) {
  if (!isCardPort(word(sif, base + kArgPort))) return kNoCard;
  const u32 mode = word(sif, base + kArgMode);
  const std::string name = text(sif, base + kArgName, kNameMax);
  const std::optional<fs::path> path = hostPath(name);
  if (!path) return kNotFound;
  std::error_code ec;
  const fs::file_status status = fs::status(*path, ec);
  const bool exists = fs::exists(status);
  const bool parentIsFolder = fs::is_directory(path->parent_path(), ec);
  // In mkdir mode, an existing path is refused and a missing parent folder gives not-found.
  // Success returns 0, not a descriptor.
  if ((mode & kModeMkdir) != 0) {
    if (exists) return kRefused;
    if (!parentIsFolder) return kNotFound;
    if (!fs::create_directory(*path, ec) || ec) return kHostFailed;
    sif.log(text::format("mcMkdir \"{}\"", name));
    return 0;
  }
  // Opening a folder as a file is refused. A missing file is created empty only when the create
  // bit is set and its parent folder exists.
  if (fs::is_directory(status)) return kRefused;
  if (!exists) {
    if ((mode & kModeCreate) == 0 || !parentIsFolder) return kNotFound;
    if (!std::ofstream(*path, std::ios::binary)) return kHostFailed;
  }
  // The first free slot is reused: after descriptor 1 is closed, the next open gets 1 again. The
  // table grows only while it holds fewer than kMaxFiles slots.
  const auto free = std::find_if(files.begin(), files.end(), [](const OpenFile& f) { return !f.inUse; });
  size_t descriptor = static_cast<size_t>(free - files.begin());
  if (free == files.end()) {
    if (files.size() >= kMaxFiles) return kTooManyFiles;
    files.emplace_back();
  }
  // The position starts at 0. The file is writable only when the write bit is set, even if the
  // create bit created it.
  files[descriptor] = {true, *path, 0, (mode & kModeWrite) != 0};
  sif.log(text::format("mcOpen \"{}\" mode 0x{:X} -> {}", name, mode, descriptor));
  return static_cast<s32>(descriptor);
}

s32 McServer::close(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kNotFound;
  f->inUse = false;
  return 0;
}

s32 McServer::seek(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kNotFound;
  const u32 origin = word(sif, base + kArgOrigin);
  std::error_code ec;
  // Only a seek from the end asks the host for the size. If that fails, the seek counts from
  // 0xFFFFFFFF.
  const u64 size = origin == kOriginStart || origin == kOriginCurrent ? 0 : fs::file_size(f->path, ec);
  const s64 from = origin == kOriginStart     ? 0
                   : origin == kOriginCurrent ? static_cast<s64>(f->position)
                   : ec                       ? s64{0xFFFFFFFF}  // the host cannot tell the size
                                              : static_cast<s64>(size);
  // The offset word is signed. At position 10, an offset of -10 gives 0 and -20 is clamped to 0.
  // The result is the new position cut to 32 bits.
  const s64 position = from + static_cast<s32>(word(sif, base + kArgOffset));
  f->position = position > 0 ? static_cast<u64>(position) : 0;  // before the start lands on 0
  return static_cast<s32>(static_cast<u32>(f->position));
}

s32 McServer::read(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr) return kNotFound;
  // The 16-byte read area is zeroed first whenever it lies in EE memory.
  if (u8* area = sif.eePtr(word(sif, base + kArgReadArea), kReadAreaSize)) std::memset(area, 0, kReadAreaSize);
  const u32 size = word(sif, base + kArgSize);
  u8* to = sif.eePtr(word(sif, base + kArgData), size);
  if (to == nullptr) return kRefused;
  std::ifstream in(f->path, std::ios::binary);
  // A file that cannot be opened reads 0 bytes. A short read advances by what was read: asking for
  // 20 bytes at position 90 of a 100-byte file returns 10 and leaves the position at 100.
  if (!in) return 0;
  in.seekg(static_cast<std::streamoff>(f->position));
  in.read(reinterpret_cast<char*>(to), size);
  const u32 got = in.gcount() > 0 ? static_cast<u32>(in.gcount()) : 0;
  f->position += got;
  return static_cast<s32>(got);
}

s32 McServer::write(Sif& sif, u32 base) {
  OpenFile* f = openFile(word(sif, base + kArgDescriptor));
  if (f == nullptr || !f->writable) return kRefused;
  const u32 size = word(sif, base + kArgSize);
  // The lead bytes come from the argument buffer itself at +32, at most 16 of them, and go before
  // the data.
  const u32 lead = std::min(word(sif, base + kArgLeadCount), kLeadMax);
  const u8* from = size != 0 ? sif.eePtr(word(sif, base + kArgData), size) : nullptr;
  if (size != 0 && from == nullptr) return kRefused;
  const u8* leadBytes = sif.iopPtr(base + kArgLeadBytes, kLeadMax);
  // With position 100, lead 4 and size 50, the lead fills bytes 100..103 and the data fills
  // 104..153. The new position is 154, and the call returns 54.
  const u64 end = f->position + lead + size;
  if (end > kCardBytes) return kHostFailed;  // more than the card holds

  // The file's new contents are built whole, flushed to a temporary file and
  // renamed over the card file: a failure at any step leaves the old file.
  std::ifstream in(f->path, std::ios::binary);
  if (!in) return kHostFailed;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Writing past the end of the file fills the gap with zero bytes.
  if (contents.size() < end) contents.resize(end, '\0');
  if (lead != 0 && leadBytes != nullptr) std::memcpy(contents.data() + f->position, leadBytes, lead);
  if (size != 0) std::memcpy(contents.data() + f->position + lead, from, size);
  std::error_code ec;
  fs::create_directories(workFolder(), ec);
  const fs::path temporary = workFolder() / "write.tmp";
  // On either failure the temporary file is removed and the position stays where it was.
  if (!platform::writeFileDurably(temporary, contents, ec) || !platform::replaceFile(temporary, f->path, ec)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return kHostFailed;
  }
  f->position = end;
  return static_cast<s32>(lead + size);
}

// Only the port is checked. The folder's files are left untouched, and the call reports success.
s32 McServer::format(Sif& sif, u32 base) {
  if (!isCardPort(word(sif, base + kArgInfoPort))) return kNoCard;
  sif.log("mcFormat (kept existing saves)");
  return 0;
}
