/*
 * Loads Windows libraries by path and finds their exported symbols.
 */
#include "platform/library.h"

#include <windows.h>

#include <system_error>

namespace platform {

void* openLibrary(const std::filesystem::path& path, std::string& reason) {
  HMODULE library = LoadLibraryW(path.c_str());
  // Null on failure, with reason set to the system's message for the error.
  if (library == nullptr) reason = std::system_category().message(static_cast<int>(GetLastError()));
  return reinterpret_cast<void*>(library);
}

void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace platform
