/*
 * Writes and moves files through Win32 calls, turning each failure into a system error code from
 * GetLastError. writeFileDurably creates or truncates the file, writes the bytes in chunks and
 * flushes them before closing; replaceFile moves one path over another in a single call.
 */
#include "platform/files.h"

#include <windows.h>

namespace platform {

namespace {

std::error_code lastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

bool writeAll(HANDLE file, std::string_view bytes) {
  constexpr size_t kChunk = 1u << 30;  // WriteFile counts in 32 bits
  while (!bytes.empty()) {
    DWORD written = 0;
    // Example: 3 GiB of bytes goes out as three 1 GiB calls, and a short write leaves the
    // remainder for the next pass.
    const DWORD size = static_cast<DWORD>(bytes.size() < kChunk ? bytes.size() : kChunk);
    if (!WriteFile(file, bytes.data(), size, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);  // no progress: give up rather than spin
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec) {
  // Share mode 0 keeps other opens out while the file is written, and CREATE_ALWAYS truncates an
  // existing file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ec = lastError();
    return false;
  }
  const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
  // The error is read before CloseHandle so that the close cannot replace the last error.
  if (!written) ec = lastError();
  CloseHandle(file);
  return written;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ec = lastError();
    return false;
  }
  return true;
}

std::string_view textLineEnd() { return "\r\n"; }

}  // namespace platform
