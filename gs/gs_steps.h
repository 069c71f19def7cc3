#pragma once
// The seam between the work that moves data inside GS memory outside of drawing
// (transfers, CLUT loads) and the drawing that the GS records in batches. Such a
// step must see every primitive recorded before it already drawn, and the draws
// recorded after it must see its result.
#include <functional>
#include <span>

#include "gs/gs_block_range.h"

// A piece of deferred work on GS memory.
using GsStep = std::function<void()>;

class GsSteps {
public:
  // Hands the open draw batch over so that GS memory holds every primitive
  // recorded so far. Installed by the owner of the draw batches; until draws are
  // batched nothing is pending and it stays empty.
  std::function<void()> flushDraws;

  // A transfer step reading and writing the given ranges (an empty range, 0,
  // for neither). With no draw pending after the flush it runs at once.
  void runOrQueue(GsStep step, [[maybe_unused]] BlockRange reads, [[maybe_unused]] BlockRange writes) {
    flush();
    step();
  }

  // The same for a step that reads several ranges.
  void runOrQueue(GsStep step, [[maybe_unused]] std::span<const BlockRange> reads,
                  [[maybe_unused]] BlockRange writes) {
    flush();
    step();
  }

  // A CLUT load step reading the given range. Later primitives use its table,
  // so it runs before any draw recorded after it.
  void runOrQueueClutLoad(GsStep step, [[maybe_unused]] BlockRange reads) {
    flush();
    step();
  }

private:
  void flush() {
    if (flushDraws) flushDraws();
  }
};
