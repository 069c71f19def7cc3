/*
 * Implements the two-step rewrite: replaceFileContents writes the bytes durably to the target's
 * ".tmp" sibling, then renames that over the target; whichever step fails deletes the temporary
 * file before returning false.
 */
#include "platform/file_replace.h"

#include "platform/files.h"

std::filesystem::path temporaryFileFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

namespace {

void removeTemporaryFile(const std::filesystem::path& target) {
  // Removal errors are dropped here so that ec keeps the write or rename failure the caller
  // reports.
  std::error_code ignored;
  std::filesystem::remove(temporaryFileFor(target), ignored);
}

}  // namespace

bool writeTemporaryFile(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec) {
  if (platform::writeFileDurably(temporaryFileFor(target), bytes, ec)) return true;
  removeTemporaryFile(target);
  return false;
}

bool replaceWithTemporaryFile(const std::filesystem::path& target, std::error_code& ec) {
  if (platform::replaceFile(temporaryFileFor(target), target, ec)) return true;
  removeTemporaryFile(target);
  return false;
}

bool replaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec) {
  // The && skips the rename when the write failed.
  return writeTemporaryFile(target, bytes, ec) && replaceWithTemporaryFile(target, ec);
}
