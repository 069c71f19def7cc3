/*
 * Keeps generated output folders limited to files a tool wrote itself: prepareGeneratedFolder
 * deletes only regular files whose name the tool claims and whose first bytes match its header,
 * and writeGeneratedText writes each file through replaceFileContents.
 */
#include "port/generated_folder.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/format.h"
#include "common/utf8_path.h"
#include "platform/file_replace.h"

namespace recomp {

bool beginsWithHeader(const std::filesystem::path& path, std::string_view header) {
  std::ifstream file(path, std::ios::binary);
  std::string start(header.size(), '\0');
  file.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A file shorter than the header fails the read, so the stream test yields false before the
  // partly filled buffer is compared.
  return file && start == header;
}

std::optional<FolderFault> prepareGeneratedFolder(const std::filesystem::path& folder, std::string_view header,
                                                  const std::function<bool(std::string_view)>& ownName) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    return FolderFault{false, folder, ec ? ec : std::make_error_code(std::errc::not_a_directory)};
  }
  // Files are listed first and deleted after the listing ends, so none is removed while the
  // directory is being iterated.
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    std::error_code typeEc;
    // An entry whose type cannot be read counts as not a regular file and stays.
    if (it->is_regular_file(typeEc) && ownName(utf8FromPath(path.filename())) && beginsWithHeader(path, header)) {
      stale.push_back(path);
    }
  }
  if (ec) return FolderFault{true, folder, ec};
  for (const std::filesystem::path& path : stale) {
    // A file already gone returns false without an error and is not a fault.
    if (!std::filesystem::remove(path, ec) && ec) return FolderFault{true, path, ec};
  }
  return std::nullopt;
}

bool isNumberedSource(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kExtension = ".cpp";
  constexpr size_t kMinDigits = 3;
  // Example: with prefix "part", "part007.cpp" has the minimum 11 characters and digits "007";
  // "part12.cpp" is too short.
  if (name.size() < prefix.size() + kMinDigits + kExtension.size() || !name.starts_with(prefix) ||
      !name.ends_with(kExtension)) {
    return false;
  }
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool writeGeneratedText(const std::filesystem::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  if (!replaceFileContents(path, text, ec)) {
    error = text::format("cannot write {}: {}", utf8FromPath(path), ec.message());
    return false;
  }
  return true;
}

}  // namespace recomp
