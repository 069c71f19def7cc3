/*
 * Answers the loadfile RPC. Function 255 writes a version word. Functions 0 and 1 read a path from
 * the argument buffer and reply with a module id, and any other function is fatal. A disc path
 * that names one of the listed sound modules is read from the disc and loaded on the emulated IOP
 * first. Any other path gets an id without any loading.
 */
#include "iop/loadfile_server.h"

#include <cstring>
#include <optional>
#include <vector>

#include "common/format.h"
#include "disc/iso9660.h"
#include "iop/iop_kernel.h"

namespace {

constexpr u32 kLoadModule = 0, kLoadModuleBuffer = 1, kVersion = 255;
constexpr u32 kArgPath = 8, kPathMax = 252;
constexpr u32 kVersionWord = 0x30303033;  // "3000"
constexpr s32 kLoadFailed = -402;
constexpr const char* kDiscPrefix = "cdrom0:";
// The game's sound modules, which run on the IOP.
constexpr const char* kIopModules[] = {"LIBSMF2.IRX", "SDSTR3.IRX", "MODSD.IRX"};

}  // namespace

u32 LoadfileServer::call(Sif& sif, u32 function, u32 base, u32) {
  if (function == kVersion) {
    setWord(sif, base, kVersionWord);
    return base;
  }
  if (function != kLoadModule && function != kLoadModuleBuffer) {
    sif.fatal(text::format("loadfile function {}", function));
    return base;
  }
  const std::string path = text(sif, base + kArgPath, kPathMax);
  // A path without the disc prefix skips the disc lookup entirely and always succeeds with a fresh
  // id.
  if (path.starts_with(kDiscPrefix)) {
    const std::optional<Iso9660::File> file = sif.disc.lookup(path);
    if (!file) {
      sif.log(text::format("loadModule \"{}\": not on the disc", path));
      setWords(sif, base, {static_cast<u32>(kLoadFailed), 0});
      return base;
    }
    // A module name may match anywhere in the path. The break stops the loop after one load, so a
    // path that contains two of the names is loaded only once.
    for (const char* module : kIopModules) {
      if (path.find(module) == std::string::npos) continue;
      std::string message;
      if (!sif.iop->loadModule(sif.disc.readFile(*file), path, message)) {
        sif.fatal(text::format("loading {} on the IOP: {}", path, message));
        setWords(sif, base, {static_cast<u32>(kLoadFailed), 0});
        return base;
      }
      break;
    }
  }
  sif.log(text::format("loadModule \"{}\" -> id {}", path, nextModuleId));
  // The id is used and then incremented: the first load answers 32, the next 33, and a failed load
  // does not use up an id.
  setWords(sif, base, {nextModuleId++, 0});
  return base;
}
