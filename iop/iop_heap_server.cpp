/*
 * Serves three iopheap functions, each answering in word 0 of the request buffer. Allocation takes
 * IOP memory from the link's allocator and returns its address. Loading reads a whole disc file
 * into IOP memory at a given address and returns 0, or -1 on failure.
 */
#include "iop/iop_heap_server.h"

#include <cstring>
#include <optional>
#include <vector>

#include "common/format.h"
#include "disc/iso9660.h"

namespace {

constexpr u32 kAllocate = 1, kFree = 2, kLoadFile = 3;
// The size and the destination both sit in word 0, which is overwritten with the answer.
constexpr u32 kArgSize = 0, kArgDestination = 0, kArgName = 4, kNameMax = 252;

}  // namespace

u32 IopHeapServer::call(Sif& sif, u32 function, u32 base, u32) {
  switch (function) {
    case kAllocate: {
      const u32 size = word(sif, base + kArgSize);
      const u32 address = sif.allocIop(size);
      sif.log(text::format("iopAlloc {} -> 0x{:06X}", size, address));
      setWord(sif, base, address);
      break;
    }
    // Freed memory stays allocated.
    case kFree: setWord(sif, base, 0); break;  // nothing is given back
    case kLoadFile: {
      const u32 destination = word(sif, base + kArgDestination);
      const std::string name = text(sif, base + kArgName, kNameMax);
      const std::optional<Iso9660::File> file = sif.disc.lookup(name);
      u8* to = file ? sif.iopPtr(destination, file->size) : nullptr;
      const std::vector<u8> bytes = to != nullptr ? sif.disc.readFile(*file) : std::vector<u8>{};
      // Covers a missing file, an unmapped or too-short destination, and a short read.
      if (to == nullptr || bytes.size() != file->size) {
        sif.log(text::format("iopLoadHeap \"{}\" failed", name));
        setWord(sif, base, static_cast<u32>(-1));
        break;
      }
      if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
      sif.log(text::format("iopLoadHeap \"{}\" -> 0x{:06X}", name, destination & Sif::kIopAddressMask));
      setWord(sif, base, 0);
      break;
    }
    default: sif.fatal(text::format("iopheap function {}", function)); break;
  }
  return base;
}
