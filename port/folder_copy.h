#pragma once
// Memory-card snapshots: a folder replaced by a copy of another.
#include <filesystem>
#include <string>

// Makes `destination` a copy of `source`: the destination and everything in it
// go, then the destination is created (with its parents) and the source's
// content copied into it; a missing source leaves it empty. Failures of the
// removal and of the copy are not reported (the destination may end up partly
// filled). Two paths naming one folder leave it as it is; when one lies inside
// the other, the source is first copied beside the destination, so that
// removing the destination cannot take the source with it. False, with the
// reason in error and nothing changed, only when the system cannot tell
// whether the source exists.
bool replaceWithCopy(const std::filesystem::path& source, const std::filesystem::path& destination,
                     std::string& error);
