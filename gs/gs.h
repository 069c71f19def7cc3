#pragma once
// The GS core, on the "graphics (GS)" thread: every GS register write arrives
// here; it keeps the general registers and the two drawing contexts, collects
// vertices in a queue of three and turns each completed primitive, with the
// draw state in force, into a record of the open draw batch. It owns GS memory
// with the transfers and CLUT loads that move data inside it.
#include <array>
#include <atomic>
#include <functional>
#include <vector>
#include <span>

#include "common/types.h"
#include "gs/gs_clut.h"
#include "gs/gs_draw_batch.h"
#include "gs/gs_display.h"
#include "gs/gs_draw_registers.h"
#include "gs/gs_memory.h"
#include "gs/gs_raster.h"
#include "gs/gs_steps.h"
#include "gs/gs_transfer.h"

class Gs {
public:
  // Gs::events bits.
  static constexpr u64 kEventSignal = 1;
  static constexpr u64 kEventFinish = 2;

  Gs();
  Gs(const Gs&) = delete;
  Gs& operator=(const Gs&) = delete;

  // One register write (the A+D register number); undefined numbers are ignored.
  void writeRegister(u32 reg, u64 value);
  // One PACKED quadword for register descriptor d (0x0-0xF).
  void writePacked(u32 descriptor, const u128& quadword);
  // Image data of the open host-to-local transfer (GIF IMAGE).
  void appendImage(std::span<const u128> quadwords) { transfer_.append(quadwords); }

  // Hands the open draw batch to drawSink; nothing when it is empty.
  void flushDraws();
  // Finishes every pending draw and step, so that GS memory and the drawing
  // statistics below are final. Batches are drawn as they are handed over,
  // so the open batch is all that can be pending.
  void waitIdle() { flushDraws(); }

  // CPU rasteriser set-up: the covered pixels of the band inside the scissor
  // go to the record's pixel or span function.
  void drawPoint(const GsPrimitive& prim, int x, int y, const PixelValues& values);
  void drawLine(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, BandRows band);
  void drawSprite(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, BandRows band);
  void drawTriangle(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, const GsVertex& p2,
                    BandRows band);
  // One record by its kind, clipped to the band's rows.
  void drawRecord(const GsPrimitive& prim, BandRows band);
  // Every record of a batch in order over all rows: the serial form of what
  // the GS workers do band by band.
  void drawBatch(const GsDrawBatch& batch);

  // End of a shown frame: the read-out of the displayed picture is queued
  // behind the frame's drawing and publishes it in `published`.
  void queueFrame();
  // The displayed picture now, for frame dumps; with VELMIRE_GSMEM naming a
  // file, GS memory is written there too. False when no circuit is on.
  bool captureFrame(std::vector<u32>& pixels, u32& width, u32& height);

  GsMemory memory;
  GsSteps steps;

  GsGeneralRegisters regs;
  std::array<GsContext, 2> contexts{};
  std::array<u64, 16> privileged{};  // PMODE to BGCOLOR, by address bits 4-7
  u64 sigLblId = 0;                  // SIGID in bits 0-31, LBLID in bits 32-63
  u64 events = 0;                    // kEventSignal, kEventFinish seen since collected
  u64 signalCount = 0;
  u64 finishCount = 0;
  u64 primitiveCount = 0;
  u64 batchCount = 0;
  // Figures of the GS workers; they stay 0 while batches are drawn on the GS thread.
  u64 dependentBatches = 0;          // batches that waited for an earlier one
  u64 stepBatches = 0;               // batches of deferred steps
  u64 backpressureTime = 0;          // ns the GS thread waited for the workers
  u64 idleWaitTime = 0;              // ns spent in waitIdle
  u64 pixelCount = 0;                // pixels the workers drew
  std::vector<u64> workerDrawTime;   // ns of drawing, per worker
  u64 stepTime = 0;                  // ns of deferred steps

  // While set (16:9 UI layer), x is squeezed by 3/4 around pixel 256.
  bool uiLayer = false;
  // Linear texture filtering, set from the settings on another thread.
  std::atomic<bool> textureFilter{false};

  // The next kick decodes the draw state afresh instead of copying the cached one.
  bool stateDirty = true;
  u32 clutSerial = 0;  // the graphics card's palette slot of the last CLUT load

  PublishedFrame published;
  u64 readoutsQueued = 0;            // read-outs queued by the GS thread
  std::atomic<u64> readoutsDone{0};  // read-outs finished (published or not)

  GsDrawBatch openBatch;
  // Receives every batch flushDraws hands over; the batch is emptied after it.
  std::function<void(GsDrawBatch&)> drawSink;

  // The vertex queue, for inspection.
  std::span<const GsVertex> queuedVertices() const { return {queue_.data(), vertexCount_ < 3 ? vertexCount_ : 3}; }
  const std::shared_ptr<const ClutTable>& currentClut() const { return clut_.current(); }
  const GsTransfer& transfer() const { return transfer_; }

private:
  void startTransfer();
  void loadClut(Tex0 tex0);
  void vertex(u64 xy, u32 z, bool drawing);
  void kickPrimitive();

  GsTransfer transfer_;
  GsClut clut_;
  std::array<GsVertex, 3> queue_{};
  u32 vertexCount_ = 0;
  GsDrawState cached_;
  bool cachedTextureFilter_ = false;
};
