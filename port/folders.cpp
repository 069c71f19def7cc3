#include "port/folders.h"

#include "platform/system.h"

Folders foldersOf(const std::filesystem::path& programPath) {
  Folders f;
  f.program = programPath.parent_path();
  f.base = f.program.filename() == "build" ? f.program.parent_path() : f.program;
  f.settingsFile = f.base / "velmire.ini";
  return f;
}

std::optional<Folders> programFolders(std::string& error) {
  std::error_code ec;
  std::filesystem::path self = platform::programPath(ec);
  if (ec || self.empty()) {
    error = "cannot find the program's own path: " + ec.message();
    return std::nullopt;
  }
  return foldersOf(self);
}
