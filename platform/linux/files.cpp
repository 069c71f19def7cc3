#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // no progress on a regular file: give up rather than spin
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = lastError();
    return false;
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (!written) ec = lastError();
  // close can report a delayed write error too.
  if (::close(fd) != 0 && written) {
    ec = lastError();
    return false;
  }
  return written;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ec = lastError();
    return false;
  }
  // The new name lives in the folder: sync it so the rename itself outlasts a
  // crash. Some file systems cannot sync a folder; the rename stands anyway.
  std::filesystem::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string_view textLineEnd() { return "\n"; }

}  // namespace platform
