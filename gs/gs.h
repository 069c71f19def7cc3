#pragma once
// The GS core, on the "graphics (GS)" thread: every GS register write arrives
// here; it keeps the general registers and the two drawing contexts, collects
// vertices in a queue of three and turns each completed primitive, with the
// draw state in force, into a record of the open draw batch. It owns GS memory
// with the transfers and CLUT loads that move data inside it, and whoever
// draws: the GS workers on the CPU, or a graphics-card renderer.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/types.h"
#include "gs/gs_clut.h"
#include "gs/gs_draw_batch.h"
#include "gs/gs_display.h"
#include "gs/gs_draw_registers.h"
#include "gs/gs_memory.h"
#include "gs/gs_hazards.h"
#include "gs/gs_raster.h"
#include "gs/gs_scheduler.h"
#include "gs/gs_step.h"
#include "gs/gs_transfer.h"
#include "gs/gpu/gs_renderer_factory.h"

class Gs {
public:
  // Gs::events bits.
  static constexpr u64 kEventSignal = 1;
  static constexpr u64 kEventFinish = 2;

  Gs();
  // GS memory in the caller's storage (GsMemory's test seam).
  explicit Gs(std::span<u32> memoryStorage);
  // Stops the GS workers (batches still queued are not drawn: waitIdle first).
  ~Gs();
  Gs(const Gs&) = delete;
  Gs& operator=(const Gs&) = delete;

  // One register write (the A+D register number); undefined numbers are ignored.
  // The registers of each vertex, a few writes for every vertex drawn, are
  // taken here at once; they leave the draw state as it is.
  void writeRegister(u32 reg, u64 value) {
    switch (reg) {
      case gs_reg::kRgbaq: regs.rgbaq = value; return;
      case gs_reg::kSt: regs.st = value; return;
      case gs_reg::kUv: regs.uv = value; return;
      case gs_reg::kXyz2: vertex(value, static_cast<u32>(value >> 32), true); return;
      default: writeOtherRegister(reg, value); return;
    }
  }
  // One PACKED quadword for register descriptor d (0x0-0xF).
  void writePacked(u32 descriptor, const u128& quadword);
  // Image data of the open host-to-local transfer (GIF IMAGE).
  void appendImage(std::span<const u128> quadwords) { transfer_.append(quadwords); }

  // Moves drawing to a graphics-card renderer of the given scale (below 1
  // gives 1, above 4 gives 4) once every pending CPU drawing is done, and
  // hands it the whole GS memory. False with the renderer's reason in `error`
  // when it cannot draw: the CPU renderer then keeps drawing. On the
  // emulation thread while the graphics threads are idle.
  bool useGpu(void* window, int scale, std::string& error);
  // The graphics-card renderer, null while the CPU draws.
  GsRenderer* renderer() const { return renderer_.get(); }
  // Makes the renderer useGpu initialises: the graphics card's, unless replaced.
  std::function<std::unique_ptr<GsRenderer>()> makeRenderer = makeGsRenderer;

  // Closes the open draw batch: the renderer draws it, or the GS workers
  // (drawSink, when set, takes it instead). Nothing when it is empty.
  void flushDraws();
  // Whether the open draw batch is to be closed after a kick: it is full, or
  // a GS worker waits for work and it holds enough to be worth handing over
  // (less when every worker waits).
  bool openBatchFull() const {
    const size_t records = openBatch.records.size();
    if (records < GsDrawBatch::kStarvingRecords) return false;
    if (records >= (scheduler_->workerCount() > 1 ? GsDrawBatch::kSharedRecords : GsDrawBatch::kMaxRecords)) {
      return true;
    }
    if (!scheduler_->hungry()) return false;
    return records >= GsDrawBatch::kHungryRecords || scheduler_->starving();
  }
  // Closes the pending steps into one step batch for the GS workers.
  void flushSteps();
  // A step reading and writing the given block ranges, run by a GS worker
  // after every earlier batch it conflicts with, in order with other steps.
  void queueStep(GsStep step, std::span<const BlockRange> reads, std::span<const BlockRange> writes);
  // Whether such a step must wait for drawing or steps not yet done.
  bool mustDefer(std::span<const BlockRange> reads, std::span<const BlockRange> writes);
  // Queues the step when it must wait, else runs it now on the calling thread.
  void runOrQueueStep(GsStep step, std::span<const BlockRange> reads, std::span<const BlockRange> writes);
  // Finishes everything recorded so far and refreshes the workers' figures.
  void waitIdle();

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

  GsGeneralRegisters regs;
  std::array<GsContext, 2> contexts{};
  std::array<u64, 16> privileged{};  // PMODE to BGCOLOR, by address bits 4-7
  u64 sigLblId = 0;                  // SIGID in bits 0-31, LBLID in bits 32-63
  u64 events = 0;                    // kEventSignal, kEventFinish seen since collected
  u64 signalCount = 0;
  u64 finishCount = 0;
  u64 primitiveCount = 0;

  // Drawing figures: batches closed, those that waited for an earlier one,
  // step batches; nanoseconds the GS thread waited for the workers (held back,
  // and in waitIdle). As of the last waitIdle: pixels the workers stored,
  // nanoseconds each worker drew, nanoseconds of steps run by workers.
  u64 batchCount = 0;
  u64 dependentBatches = 0;
  u64 stepBatches = 0;
  u64 backpressureTime = 0;
  u64 idleWaitTime = 0;
  u64 pixelCount = 0;
  std::vector<u64> workerDrawTime;
  u64 stepTime = 0;

  // While set (16:9 UI layer), x is squeezed by 3/4 around pixel 256.
  bool uiLayer = false;
  // Linear texture filtering, set from the settings on another thread.
  std::atomic<bool> textureFilter{false};

  // The next kick decodes the draw state afresh instead of copying the cached one.
  bool stateDirty = true;
  u32 clutSerial = 0;  // the graphics card's palette slot of the last CLUT load
  u32 gpuClutLoads = 0;  // CLUT loads handed to the renderer since the last flushDraws

  PublishedFrame published;
  u64 readoutsQueued = 0;            // read-outs queued by the GS thread
  std::atomic<u64> readoutsDone{0};  // read-outs finished (published or not)

  // The pixel pipeline the kick chooses from by PixelKey: the program's,
  // unless a test gives its own.
  const std::array<PixelFunction, pixel_key::kCount>* pixelTable = &pixelFunctions;
  const std::array<SpanFunction, pixel_key::kCount>* spanTable = &spanFunctions;

  GsDrawBatch openBatch;
  // For tests that look at the records: receives every batch flushDraws
  // hands over in place of the renderer and the workers; emptied after it.
  std::function<void(GsDrawBatch&)> drawSink;

  // The vertex queue, for inspection.
  std::span<const GsVertex> queuedVertices() const { return {queue_.data(), vertexCount_ < 3 ? vertexCount_ : 3}; }
  const std::shared_ptr<const ClutTable>& currentClut() const { return clut_.current(); }
  const GsTransfer& transfer() const { return transfer_; }

  // The GS workers; set their count and hooks before the first batch.
  GsScheduler& workers() { return *scheduler_; }
  // What the open draw batch reads and writes.
  const GsHazardLists& openHazards() const { return open_; }
  // Queues a CLUT load step behind the last one still pending or in flight.
  void queueClutStep(GsStep step, BlockRange reads);

  // CLUT load steps: one waits among the pending steps, and the serial + 1 of
  // the last batch holding one, which later loads and primitives wait for.
  bool clutStepQueued = false;
  u64 clutBarrier = 0;

private:
  // The hazards of the last decoded draw state, and the in-flight batch they
  // must wait for (CPU renderer).
  struct HazardKey {
    BlockRange texture = 0, frame = 0, depth = 0;
    u32 frameKey = 0, depthKey = 0;
    bool tme = false, zte = false;
    bool operator==(const HazardKey&) const = default;

    // `check`(reads, writes) with what the state reads and writes.
    template <class Check>
    auto with(Check check) const {
      const BlockRange reads[1] = {texture};
      const GsTarget writes[2] = {{frame, frameKey}, {depth, depthKey}};
      return check(std::span<const BlockRange>(reads, tme ? 1 : 0), std::span<const GsTarget>(writes, zte ? 2 : 1));
    }
  };

  // Any register write, past writeRegister's shortcut for the vertex registers.
  void writeOtherRegister(u32 reg, u64 value);
  void startTransfer();
  void loadClut(Tex0 tex0);
  void vertex(u64 xy, u32 z, bool drawing);
  void kickPrimitive();
  void recordHazards(const HazardKey& key);
  void submitBatch(std::unique_ptr<GsBatch> batch);

  GsTransfer transfer_;
  GsClut clut_;
  std::array<GsVertex, 3> queue_{};
  u32 vertexCount_ = 0;
  GsDrawState cached_;
  bool cachedTextureFilter_ = false;

  // The kick blocks of batches taken back as spares (GS thread only).
  GsKickBlockPool kickBlocks_;
  GsHazardLists open_;       // what the open draw batch reads and writes
  u64 openDepends_ = 0;
  HazardKey hazardKey_;
  bool hazardKeyValid_ = false;
  u64 hazardDependency_ = 0;

  std::vector<GsStep> steps_;  // pending, in order
  std::vector<BlockRange> stepReads_;
  std::vector<BlockRange> stepWrites_;
  u64 stepDepends_ = 0;
  u64 readoutBarrier_ = 0;  // serial + 1 of the last read-out's batch

  std::unique_ptr<GsRenderer> renderer_;
  // Last: the workers stop before anything they draw with goes.
  std::unique_ptr<GsScheduler> scheduler_;
};
