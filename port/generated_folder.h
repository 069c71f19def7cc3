#pragma once
// What the two code-generating tools share about their output folders: only
// files that begin with the tool's own header line are ever replaced or
// deleted, so that a mistyped folder never loses the user's own files, and
// every file is written through a temporary file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace recomp {

// True when the file begins with `header`.
bool beginsWithHeader(const std::filesystem::path& path, std::string_view header);

// Why a folder could not be prepared: the folder could not be made (`made`
// false), or listed, or one of its old files deleted; `path` is the folder
// or that file.
struct FolderFault {
  bool made = true;
  std::filesystem::path path;
  std::error_code ec;
};

// Creates the folder with its parents and deletes the regular files directly
// inside it whose name `ownName` accepts and that begin with `header`; every
// other entry stays.
std::optional<FolderFault> prepareGeneratedFolder(const std::filesystem::path& folder, std::string_view header,
                                                  const std::function<bool(std::string_view)>& ownName);

// "PREFIX" followed by three or more decimal digits and ".cpp".
bool isNumberedSource(std::string_view name, std::string_view prefix);

// Writes the file through a temporary file; "cannot write PATH: REASON" in
// `error` on failure.
bool writeGeneratedText(const std::filesystem::path& path, const std::string& text, std::string& error);

}  // namespace recomp
