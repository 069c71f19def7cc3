#pragma once
// Where the program keeps its files: the program folder (frames, recordings,
// the replay card) and the base folder (settings file, memory card), which is
// the program folder's parent when that folder is named "build".
#include <filesystem>
#include <optional>
#include <string>

struct Folders {
  std::filesystem::path program;
  std::filesystem::path base;
  std::filesystem::path settingsFile;  // base / "velmire.ini"
};

// The folders of a program at the given absolute path.
Folders foldersOf(const std::filesystem::path& programPath);

// The folders of the running program, from its own module path; nullopt with
// the reason in error when the system cannot tell that path.
std::optional<Folders> programFolders(std::string& error);

// The frames folder of --dump: program folder / "frames".
std::filesystem::path framesFolder(const std::filesystem::path& programFolder);

// Creates the frames folder with its parents; false with the reason in error
// when it cannot be made.
bool createFramesFolder(const std::filesystem::path& programFolder, std::string& error);
