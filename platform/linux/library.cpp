#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

void* openLibrary(const std::filesystem::path& path, std::string& reason) {
  // Every symbol resolved now, so that a library missing one fails here
  // rather than in the middle of a run; its names stay its own.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* message = dlerror();
    reason = message != nullptr ? message : "unknown error";
  }
  return library;
}

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace platform
