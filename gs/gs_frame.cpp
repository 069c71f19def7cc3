// The end of a frame: the display read-out, the published picture and the
// capture for frame dumps.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "gs/gs.h"
#include "platform/file_replace.h"

namespace {

// Writes GS memory (little-endian words) to the file, through a temporary file
// that replaces it; a path that cannot be written is skipped.
void writeGsMemory(const u32* words, const std::filesystem::path& path) {
  const std::string_view bytes(reinterpret_cast<const char*>(words), size_t{kGsMemoryWords} * 4);
  std::error_code ec;
  replaceFileContents(path, bytes, ec);
}

// VELMIRE_DUMP_SCALED: frame dumps of the graphics-card renderer at its scale.
bool dumpScaled() {
  static const bool scaled = std::getenv("VELMIRE_DUMP_SCALED") != nullptr;
  return scaled;
}

}  // namespace

void Gs::drawBatch(const GsDrawBatch& batch) {
  GsPrimitive record;
  u32 heldState = ~0u;
  for (size_t i = 0; i < batch.records.size(); ++i) {
    batch.records.record(i, record, &heldState);
    drawRecord(record, BandRows::all());
  }
}

void Gs::queueFrame() {
  using namespace gs_privileged;
  if (renderer_) {
    flushDraws();
    DisplayArea area;
    if (decodeDisplay(privileged, area)) renderer_->present(area);
    return;
  }
  const BlockRange reads[] = {displayReadRange(privileged[kDispfb1]), displayReadRange(privileged[kDispfb2])};
  ++readoutsQueued;
  // Read-outs publish in the order they were queued: two of them read nothing
  // the other writes, yet the later picture must be the one that stays.
  if (scheduler_->retired() < readoutBarrier_) stepDepends_ = std::max(stepDepends_, readoutBarrier_);
  queueStep(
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
      reads, {});
  flushSteps();
  readoutBarrier_ = scheduler_->submitted();
}

bool Gs::captureFrame(std::vector<u32>& pixels, u32& width, u32& height) {
  waitIdle();
  if (const char* path = std::getenv("VELMIRE_GSMEM"); path != nullptr && *path != '\0') {
    if (renderer_) {
      // The renderer's memory is the picture; the CPU copy stays when it cannot be read.
      std::vector<u32> copy(memory.words(), memory.words() + kGsMemoryWords);
      renderer_->readGsMemory(copy);
      writeGsMemory(copy.data(), std::filesystem::path(path));
    } else {
      writeGsMemory(memory.words(), std::filesystem::path(path));
    }
  }
  const GsPrivilegedRegisters snapshot = privileged;
  if (!renderer_) return readDisplay(memory, snapshot, pixels, width, height);
  DisplayArea area;
  if (!decodeDisplay(snapshot, area)) return false;
  const int scale = dumpScaled() ? renderer_->scale() : 1;
  std::vector<u32> picture;
  if (renderer_->readPicture(area, scale, picture)) pixels = std::move(picture);
  width = area.width * static_cast<u32>(scale);
  height = area.height * static_cast<u32>(scale);
  pixels.resize(size_t{width} * height);
  return true;
}
