#pragma once
// Discs that carry an icon model in FILEDATA.BIN, built by xorriso.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace testing_support {

// A disc as the program accepts it (SYSTEM.CNF and the demo boot program)
// with FILEDATA.BIN at its root when given one, built by xorriso in `dir`.
inline std::filesystem::path iconDisc(const TempDir& dir, const std::optional<std::vector<uint8_t>>& fileData,
                                      const std::string& name = "icon.iso") {
  const std::filesystem::path cnf = dir.write("disc/SYSTEM.CNF", "BOOT2 = cdrom0:\\QRMT_582.19;1\r\nVMODE = PAL\r\n");
  std::string command = "xorriso -no_rc -as mkisofs -quiet -iso-level 2 -D -graft-points -o " +
                        shellQuote((dir / name).string()) + " /SYSTEM.CNF=" + shellQuote(cnf.string()) +
                        " /QRMT_582.19=" + shellQuote(fixture("demo-boot.elf").string());
  if (fileData) command += " /FILEDATA.BIN=" + shellQuote(dir.write("disc/FILEDATA.BIN", *fileData).string());
  runCommand(command + " >/dev/null 2>&1");
  return dir / name;
}

}  // namespace testing_support
