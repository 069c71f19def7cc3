// The end of a frame: the display read-out, the published picture and the
// capture for frame dumps.
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "gs/gs.h"
#include "platform/files.h"

namespace {

// Writes GS memory (little-endian words) to the file, through a temporary file
// that replaces it; a path that cannot be written is skipped.
void writeGsMemory(const GsMemory& memory, const std::filesystem::path& path) {
  const std::string_view bytes(reinterpret_cast<const char*>(memory.words()), size_t{kGsMemoryWords} * 4);
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::error_code ec;
  if (!platform::writeFileDurably(temporary, bytes, ec) || !platform::replaceFile(temporary, path, ec)) {
    std::filesystem::remove(temporary, ec);
  }
}

}  // namespace

void Gs::drawBatch(const GsDrawBatch& batch) {
  for (const GsPrimitive& prim : batch.records) drawRecord(prim, BandRows::all());
}

void Gs::queueFrame() {
  using namespace gs_privileged;
  const BlockRange reads[] = {displayReadRange(privileged[kDispfb1]), displayReadRange(privileged[kDispfb2])};
  ++readoutsQueued;
  steps.runOrQueue(
      [this, snapshot = privileged] {
        std::vector<u32> pixels;
        u32 width = 0, height = 0;
        if (readDisplay(memory, snapshot, pixels, width, height)) {
          std::lock_guard lock(published.mutex);
          published.pixels.swap(pixels);
          published.width = width;
          published.height = height;
          ++published.serial;
        }
        readoutsDone.fetch_add(1, std::memory_order_release);
      },
      reads, 0);
}

bool Gs::captureFrame(std::vector<u32>& pixels, u32& width, u32& height) {
  flushDraws();  // every step has already run: GS memory is final
  if (const char* path = std::getenv("VELMIRE_GSMEM"); path != nullptr && *path != '\0') {
    writeGsMemory(memory, std::filesystem::path(path));
  }
  const GsPrivilegedRegisters snapshot = privileged;
  return readDisplay(memory, snapshot, pixels, width, height);
}
