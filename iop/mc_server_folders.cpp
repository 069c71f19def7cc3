// The card's names and folders: card names to host paths, listings with
// wildcards, renames, deletes and the count of free entries.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>

#include "common/format.h"
#include "iop/mc_server.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace {

// Answers shared by the calls below: kNoCard for any port but 0, kNotFound when a name resolves to
// nothing or the entry is absent, kRefused when the card keeps the entry as it is, kNotEmpty for a
// folder delete.
constexpr s32 kNoCard = -10, kNotFound = -4, kRefused = -5, kNotEmpty = -6;

// Offsets into the request buffer; kArgContinue and kArgFlags both sit at 8 because they belong to
// different calls (getDir and setInfo).
constexpr u32 kArgPort = 0, kArgName = 20, kNameMax = 1023;
constexpr u32 kArgContinue = 8, kArgMaxEntries = 12, kArgTable = 16;
constexpr u32 kArgFlags = 8, kArgEntry = 16;
constexpr u8 kFlagRename = 0x10;
// freeEntries reports this number less the entries already in the folder.
constexpr u32 kMaxEntries = 1024;  // entries a card folder holds

// A listing entry in EE memory.
constexpr u32 kEntrySize = 64, kEntryCreated = 0, kEntryModified = 8, kEntryFileSize = 16, kEntryAttributes = 20,
              kEntryName = 32, kEntryNameMax = 31, kNewNameMax = 32;
constexpr u16 kFolderAttributes = 0x8427, kFileAttributes = 0x8497;
constexpr u32 kUnknownSize = 0xFFFFFFFF;

// Names a Windows host reads as devices, whatever extension follows.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char* kNumberedDevices[] = {"COM", "LPT"};

// Matches only the text before the first '.', upper-cased, so "con.txt" and "Nul" count as
// devices; "COM1" to "COM9" and "LPT1" to "LPT9" count, but "COM0" and "COM10" do not.
bool isDeviceName(std::string_view component) {
  std::string stem(component.substr(0, component.find('.')));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : kDeviceNames)
    if (stem == device) return true;
  for (const char* device : kNumberedDevices) {
    if (stem.size() == 4 && stem.starts_with(device) && stem[3] >= '1' && stem[3] <= '9') return true;
  }
  return false;
}

// A component the host could read as anything but a plain name: a drive or
// stream (':'), a control byte, a device.
bool isPlainComponent(std::string_view component) {
  // ':' covers drive letters and alternate streams; bytes below 0x20 are control bytes.
  return std::none_of(component.begin(), component.end(),
                      [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; }) &&
         !isDeviceName(component);
}

// A new name for an entry: one plain component, not "." or "..".
bool isValidNewName(std::string_view name) {
  // A slash of either kind is refused because hostPath would split the name into folders.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         isPlainComponent(name);
}

// The card date record of a host entry's last write, in local time.
void writeDate(u8* out, const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  platform::CalendarTime t;
  if (ec || !platform::localCalendarTime(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::file_clock::to_sys(written).time_since_epoch())
                                             .count(),
                                         t)) {
    // When the host time cannot be read or converted, every field of the record becomes 0.
    t = {};
  }
  const u16 year = static_cast<u16>(t.year);
  // Byte 0 stays 0, then seconds, minutes, hours, day and month, then the year as two bytes, low
  // byte first.
  const u8 record[8] = {0,
                        static_cast<u8>(t.second),
                        static_cast<u8>(t.minute),
                        static_cast<u8>(t.hour),
                        static_cast<u8>(t.day),
                        static_cast<u8>(t.month),
                        static_cast<u8>(year),
                        static_cast<u8>(year >> 8)};
  std::memcpy(out, record, sizeof record);
}

// The slot is cleared first so the name is zero-padded; both dates come from the last write time.
void writeEntry(u8* slot, const McServer::DirEntry& e) {
  std::memset(slot, 0, kEntrySize);
  writeDate(slot + kEntryCreated, e.path);
  writeDate(slot + kEntryModified, e.path);
  std::error_code ec;
  const u64 size = e.isFolder ? 0 : fs::file_size(e.path, ec);
  // Folders report 0; a file whose size cannot be read, or does not fit in 32 bits, reports
  // 0xFFFFFFFF.
  const u32 sizeWord = ec || size > kUnknownSize ? kUnknownSize : static_cast<u32>(size);
  const u16 attributes = e.isFolder ? kFolderAttributes : kFileAttributes;
  std::memcpy(slot + kEntryFileSize, &sizeWord, 4);
  std::memcpy(slot + kEntryAttributes, &attributes, 2);
  // At most 31 bytes of the name are copied, so the last byte of the 32-byte field stays 0.
  std::memcpy(slot + kEntryName, e.name.data(), std::min<size_t>(e.name.size(), kEntryNameMax));
}

}  // namespace

// Recursive: for "*.bin" against "a.bin", the '*' first matches nothing (".bin" fails against
// "a.bin"), then drops 'a' and matches ".bin" against ".bin".
bool matchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // None first, then one character of the name at a time.
    return matchWildcard(pattern.substr(1), name) || (!name.empty() && matchWildcard(pattern, name.substr(1)));
  }
  if (name.empty() || (pattern[0] != '?' && pattern[0] != name[0])) return false;
  return matchWildcard(pattern.substr(1), name.substr(1));
}

// Backslashes count as separators. Empty components from leading or doubled slashes are skipped,
// and so is ".", so "" and "/" both give the card root. "a/../../b" gives card0/b, because depth
// stops the second "..".
std::optional<fs::path> McServer::hostPath(std::string_view cardName) const {
  const fs::path root = cardRoot();
  fs::path result = root;
  size_t depth = 0;  // components below the card root
  std::string name(cardName);
  std::replace(name.begin(), name.end(), '\\', '/');
  for (size_t at = 0; at <= name.size();) {
    const size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view component = std::string_view(name).substr(at, slash - at);
    at = slash + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Never above the card's root.
      if (depth > 0) {
        result = result.parent_path();
        --depth;
      }
      continue;
    }
    if (!isPlainComponent(component)) return std::nullopt;
    try {
      result /= std::string(component);
    } catch (const std::exception&) {
      // The conversion from text to a host path can throw.
      return std::nullopt;  // a name the host's code page cannot hold names nothing
    }
    ++depth;
  }
  // Whatever the host makes of the text, the result must lie under the root.
  const fs::path relative = result.lexically_normal().lexically_relative(root.lexically_normal());
  // The root itself gives ".", not an empty path. An empty path means the two paths cannot be
  // related at all.
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return result;
}

s32 McServer::getDir(Sif& sif, u32 base) {
  if (word(sif, base + kArgPort) != 0) return kNoCard;
  const std::string name = text(sif, base + kArgName, kNameMax);
  // A zero continue word builds a new listing. Any other value hands out more entries of the last
  // listing from listingCursor.
  if (word(sif, base + kArgContinue) == 0) {
    listing.clear();
    listingCursor = 0;
    const size_t slash = name.rfind('/');
    const std::string folderPart = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::optional<fs::path> folderPath = hostPath(folderPart);
    std::error_code ec;
    if (!folderPath || !fs::is_directory(*folderPath, ec)) {
      sif.log(text::format("mcGetDir \"{}\" -> no such folder", name));
      return kNotFound;
    }
    // "." and ".." appear only below the root. Both carry the listed folder's own path, so their
    // dates come from that folder.
    if (*folderPath != cardRoot()) {
      for (const char* dots : {".", ".."}) {
        if (matchWildcard(pattern, dots)) listing.push_back({dots, *folderPath, true});
      }
    }
    // An iteration error ends the listing with the entries gathered so far, without reporting it.
    for (fs::directory_iterator it(*folderPath, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entryName;
      try {
        entryName = it->path().filename().string();
      } catch (const std::exception&) {
        continue;  // a host file whose name the card cannot carry
      }
      if (!matchWildcard(pattern, entryName)) continue;
      std::error_code typeError;
      // When the type cannot be read, is_directory gives false and the entry is listed as a file.
      listing.push_back({entryName, it->path(), it->is_directory(typeError)});
    }
  }
  const u32 table = word(sif, base + kArgTable);
  const u32 maxEntries = word(sif, base + kArgMaxEntries);
  u32 written = 0;
  // At most maxEntries 64-byte slots are written per call, and an unmapped slot stops early. Once
  // the listing runs out, the call returns 0.
  while (written < maxEntries && listingCursor < listing.size()) {
    u8* slot = sif.eePtr(table + kEntrySize * written, kEntrySize);
    if (slot == nullptr) break;
    writeEntry(slot, listing[listingCursor++]);
    ++written;
  }
  sif.log(text::format("mcGetDir \"{}\" -> {}", name, written));
  return static_cast<s32>(written);
}

s32 McServer::setInfo(Sif& sif, u32 base) {
  if (word(sif, base + kArgPort) != 0) return kNoCard;
  const std::optional<fs::path> path = hostPath(text(sif, base + kArgName, kNameMax));
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return kNotFound;
  // Without the rename bit the call succeeds and changes nothing.
  if ((byte(sif, base + kArgFlags) & kFlagRename) == 0) return 0;  // attributes and dates are not kept
  std::string newName;
  // When the entry pointer is unmapped, newName stays empty and the rename is refused.
  if (const u8* entry = sif.eePtr(word(sif, base + kArgEntry), kEntrySize)) {
    const char* text = reinterpret_cast<const char*>(entry + kEntryName);
    newName.assign(text, strnlen(text, kNewNameMax));
  }
  // One plain name in the same folder, not yet taken; the card's root keeps its name.
  if (*path == cardRoot() || !isValidNewName(newName)) return kRefused;
  const fs::path target = path->parent_path() / newName;
  // An existing target is refused rather than replaced, and so is an error while checking for one.
  if (fs::exists(target, ec) || ec) return kRefused;
  fs::rename(*path, target, ec);
  return ec ? kRefused : 0;
}

s32 McServer::remove(Sif& sif, u32 base) {
  if (word(sif, base + kArgPort) != 0) return kNoCard;
  const std::string name = text(sif, base + kArgName, kNameMax);
  const std::optional<fs::path> path = hostPath(name);
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return kNotFound;
  if (*path == cardRoot()) return kRefused;
  if (fs::is_directory(*path, ec)) {
    const bool empty = fs::is_empty(*path, ec);
    // When emptiness cannot be checked, the answer is also kNotEmpty.
    if (ec || !empty) return kNotEmpty;
  }
  // fs::remove gives false when nothing was removed.
  if (!fs::remove(*path, ec) || ec) return kRefused;
  sif.log(text::format("mcDelete \"{}\"", name));
  return 0;
}

s32 McServer::freeEntries(Sif& sif, u32 base) {
  if (word(sif, base + kArgPort) != 0) return kNoCard;
  const std::optional<fs::path> path = hostPath(text(sif, base + kArgName, kNameMax));
  std::error_code ec;
  if (!path || !fs::is_directory(*path, ec)) return kNotFound;
  u32 count = 0;
  // Every host entry counts, including names the listing skips. With 10 entries the answer is
  // 1014, and with 1024 or more it is 0.
  for (fs::directory_iterator it(*path, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count >= kMaxEntries ? 0 : static_cast<s32>(kMaxEntries - count);
}
