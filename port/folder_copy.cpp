#include "port/folder_copy.h"

#include <algorithm>

#include "common/format.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

// The path with its links resolved as far as it exists, so that two spellings
// of one folder compare equal.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path result = fs::weakly_canonical(path, ec);
  if (ec) result = fs::absolute(path, ec).lexically_normal();
  return result;
}

// `inner` is `outer` or lies somewhere below it.
bool liesWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last element of a path ending in a separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Copies the folder's content into `to` (which exists), overwriting files and
// leaving out `skip` and what lies in it. Failures leave the file or folder out.
void copyContent(const fs::path& from, const fs::path& to, const fs::path& skip) {
  std::error_code walkError;
  for (auto it = fs::recursive_directory_iterator(from, walkError); !walkError && it != fs::recursive_directory_iterator();
       it.increment(walkError)) {
    const fs::path& path = it->path();
    if (!skip.empty() && path == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / path.lexically_relative(from);
    std::error_code ec;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else {
      fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
    }
  }
}

void removeAndCreate(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}

}  // namespace

bool replaceWithCopy(const fs::path& source, const fs::path& destination, std::string& error) {
  std::error_code ec;
  const bool sourceExists = fs::exists(source, ec);
  if (ec) {
    error = text::format("cannot tell whether {} exists: {}", utf8FromPath(source), ec.message());
    return false;
  }
  const fs::path from = resolved(source);
  const fs::path to = resolved(destination);
  if (from == to || (sourceExists && fs::equivalent(from, to, ec))) return true;

  if (!liesWithin(from, to) && !liesWithin(to, from)) {
    removeAndCreate(to);
    if (sourceExists) copyContent(from, to, {});
    return true;
  }
  // The copy goes beside the destination first and then takes its place.
  fs::path staging = to;
  staging += ".copy";
  removeAndCreate(staging);
  if (sourceExists) copyContent(from, staging, staging);
  fs::remove_all(to, ec);
  fs::rename(staging, to, ec);
  if (ec) {
    removeAndCreate(to);
    copyContent(staging, to, {});
    fs::remove_all(staging, ec);
  }
  return true;
}
