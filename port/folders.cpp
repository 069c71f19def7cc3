/*
 * Works out where the program's files live from the path of its own executable, and makes the
 * frames folder that --dump writes into; foldersOf only splits paths and touches no file system.
 */
#include "port/folders.h"

#include "common/utf8_path.h"
#include "platform/system.h"

Folders foldersOf(const std::filesystem::path& programPath) {
  Folders f;
  f.program = programPath.parent_path();
  // E.g. a program at C:/game/build/run.exe has program folder C:/game/build and base C:/game,
  // while one at C:/game/run.exe has both as C:/game.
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

std::filesystem::path framesFolder(const std::filesystem::path& programFolder) { return programFolder / "frames"; }

bool createFramesFolder(const std::filesystem::path& programFolder, std::string& error) {
  const std::filesystem::path folder = framesFolder(programFolder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return true;
  error = "cannot create the frames folder " + utf8FromPath(folder) + ": " +
          (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message());
  return false;
}
