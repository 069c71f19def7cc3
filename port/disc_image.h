#pragma once
// Finding the disc image and checking that it is the one supported release.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/types.h"
#include "disc/iso9660.h"

// The serial's boot file of the supported release (Europe, QRMT-58219).
inline constexpr const char* kBootFileName = "QRMT_582.19";

extern const char* const kNoImageMessage;
extern const char* const kWrongDiscMessage;

// The first regular "*.iso" file (lower-case extension) in the working folder or
// the nearest ancestor that holds one; empty when none. A folder that cannot be
// listed sets ec.
std::filesystem::path findDiscImage(std::error_code& ec);

// The value of SYSTEM.CNF's BOOT2 line, or empty.
std::string bootPathFromSystemCnf(std::span<const u8> bytes);

struct BootFile {
  std::string bootPath;  // BOOT2 as SYSTEM.CNF gives it
  Iso9660::File file;
};

// A SYSTEM.CNF is a few lines; a larger one makes no PS2 disc.
inline constexpr u32 kMaxSystemCnfSize = 64 * 1024;

// Checks of an opened image: SYSTEM.CNF names a boot file that exists and is the
// supported release's. nullopt with the message for the player in error.
std::optional<BootFile> checkDisc(Iso9660& iso, const std::filesystem::path& image, std::string& error);

// The boot file's bytes. A file larger than EE RAM is never read (nullopt, with
// "not a loadable ELF" in error); a short read gives no bytes, which the ELF
// loader refuses.
std::optional<std::vector<u8>> readBootFile(Iso9660& iso, const BootFile& boot, std::string& error);
