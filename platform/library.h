#pragma once
// Loading a shared library of the program's own making (the recompiled-code
// libraries) and finding its exported functions. Loaded libraries stay for
// the rest of the process.
#include <filesystem>
#include <string>

namespace platform {

// The library's handle, or null with `reason` set to the loader's message.
void* openLibrary(const std::filesystem::path& path, std::string& reason);

// The address of the exported function `name`, or null when it has none.
void* librarySymbol(void* library, const char* name);

}  // namespace platform

namespace platform {

// The file name ending of a shared library on this system.
#ifdef _WIN32
inline constexpr const char* kLibrarySuffix = ".dll";
#else
inline constexpr const char* kLibrarySuffix = ".so";
#endif

}  // namespace platform
