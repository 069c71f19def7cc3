#pragma once
// Everything the graphics-card renderer holds: the device, the shared
// resources that init makes, the programs, the streaming buffers and the
// counters.
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/decoded_textures.h"
#include "gs/gpu/gs_gpu_minimap.h"
#include "gs/gpu/gs_gpu_page_book.h"
#include "gs/gpu/gs_gpu_palettes.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_memory_expansion.h"
#include "gs/gpu/gs_gpu_ring.h"
#include "gs/gpu/gs_gpu_timing.h"
#include "gs/gpu/gs_gpu_uploads.h"
#include "gs/gpu/hardware_expansion.h"
#include "gs/gpu/hardware_passes.h"
#include "gs/gpu/hardware_runs.h"

struct DisplayArea;
#include "gs/gpu/gs_gpu_surface.h"
#include "gs/gpu/gs_page_coherence.h"

// A buffer with its views.
struct GpuBufferViews {
  GpuId buffer = kNoGpuObject;
  GpuId shaderResource = kNoGpuObject;
  GpuId unordered = kNoGpuObject;
};

struct GsGpu::Impl {
  static constexpr u64 kLayerBytes = u64{4} << 20;
  static constexpr u64 kSpareBytes = 16;
  static constexpr u32 kPaletteSlots = 4096;
  static constexpr u32 kPaletteEntries = 256;
  static constexpr u32 kCopyWords = 4u << 20;
  static constexpr u32 kDrawTargetSide = 2048;
  static constexpr u32 kConstantBytes = 256;
  static constexpr u32 kTexSourceBytes = 16;
  static constexpr u32 kTexSources = 3;
  static constexpr u32 kTextureSamplers = 4;

  Impl(std::unique_ptr<GpuDevice> device, std::span<const ShaderText> texts);
  ~Impl();

  // Builds the device and every shared resource; false with the reason.
  bool init(void* window, std::string& error);
  u64 memoryBytes() const { return u64(scale) * u64(scale) * kLayerBytes + kSpareBytes; }
  u32 program(GsGpuProgram id) const { return programs[static_cast<size_t>(id)]; }
  // The end of an emulated frame (after its presentation when it was shown):
  // counts it and gathers the graphics card's timings of eight frames ago.
  void frameTiming();
  // Graphics-card work of the category starts now (kWaiting after it).
  void timeCategory(GpuTimeCategory category);

  // Transfers and palette loads (gs_gpu_transfers.cpp).
  void upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words);
  void copyLocal(u64 bitbltbuf, u64 trxpos, u64 trxreg);
  // The palette slot in force after a CLUT load (cpsm 0, 2 or 10; t8: 256
  // colours).
  u32 loadClut(u32 previousSlot, u32 cbp, u32 cpsm, bool csm2, u32 csa, bool t8, u64 texclut, u64 texa);
  // A transfer program over `count` pixels in groups of 64, with its data
  // view in t0 and the copy buffer in u1; nothing for 0 pixels.
  void runTransfer(GsGpuProgram id, GpuId data, GpuId copyView, u64 count);
  static GsGpuArea recordArea(u32 dbp, const GsGpuUploadRecord& record);
  static std::unique_ptr<GsGpuPageBook> makeCoherentPages(Impl& impl);

  // The displayed area read into the picture at m x its size (m 1 or the
  // scale); false when the picture could not be made (gs_gpu_picture.cpp).
  bool readPicture(const DisplayArea& area, u32 m);
  // The colour surface of the area's buffer that holds the newest copy of
  // every page the area shows, and every pixel of it; none: GS memory does.
  std::optional<u32> pictureSurface(const GsGpuArea& shown) const;
  // The picture read back to the CPU, rows from the top.
  bool capturePicture(const DisplayArea& area, u32 m, std::vector<u32>& pixels);
  // GS memory at 1x (the copy's first layer) into `words`, every surface's
  // newer pages written back first; false when the read-back failed.
  bool readGsMemory(std::span<u32> words);
  // Shows the area letterboxed (16:9 when `wide`, else 4:3) in the window,
  // with the minimap (none when null) and the frame-rate counter's text
  // ("" draws none) over it.
  void present(const DisplayArea& area, bool wide, MinimapPublication* minimap, std::string_view counterText);
  // The minimap as the view shows it, a size x size square at (x, y) of the
  // window's back buffer (gs_gpu_minimap.cpp).
  void drawMinimap(const MinimapView& view, float x, float y, u32 size);
  // The program's constant block, written into the shared constant buffer.
  void writeConstants(const void* block, size_t bytes);

  // Draws a batch of records in order (gs_gpu_draw.cpp).
  void drawBatch(const GsRecords& records);

  std::unique_ptr<GpuDevice> device;
  std::span<const ShaderText> texts;
  int scale = 1;
  u32 nextPaletteSlot = 1;

  bool noOverwriteOnShaderResource = false;
  // Set when the hardware path's programs are missing: every primitive takes
  // the GS-memory path.
  bool gsMemoryOnly = false;
  // The texts of the hardware path's programs exist: without them no
  // primitive is classified for the hardware path.
  bool hardwareTexts = false;
  // VELMIRE_GSMEM was set when the renderer was made: every primitive takes
  // the GS-memory path.
  bool gsMemoryForced = false;

  GpuBufferViews gsMemory;
  GpuBufferViews swizzle;
  GpuBufferViews cluts;
  GpuBufferViews copy;
  std::array<GpuId, static_cast<size_t>(GsGpuProgram::kCount)> programs{};
  GpuId gsMemoryLayout = kNoGpuObject;
  GpuId fastLayout = kNoGpuObject;
  GpuId drawTarget = kNoGpuObject;
  GpuId drawTargetView = kNoGpuObject;
  GpuId noWritesBlend = kNoGpuObject;
  GpuId overlayBlend = kNoGpuObject;
  std::array<GpuId, 2> rasterizer{};  // scissor test off, on
  GpuId noDepthStencil = kNoGpuObject;
  GpuId depthLoadState = kNoGpuObject;  // depth always passes and is written; made on first use
  GpuId pointSampler = kNoGpuObject;
  GpuId linearSampler = kNoGpuObject;
  std::array<GpuId, kTextureSamplers> textureSamplers{};  // 2 x (V clamps) + (U clamps)
  GpuId constants = kNoGpuObject;
  GpuId primState = kNoGpuObject;
  std::array<GpuId, kTexSources> texSources{};
  // Surfaces by index (appended, never removed) and which copy of each page
  // of GS memory is the newest.
  std::vector<Surface> surfaces;
  GsPageCoherence pages;

  void* window = nullptr;
  GpuId swapChain = kNoGpuObject;

  Ring prims;
  Ring vertices;
  Ring uploads;
  GsMemoryExpansion expansion{1};  // the batch's GS-memory records and vertices
  // The pages the primitives of the expansion's chunk read and write. The
  // rectangles of consecutive primitives on one buffer gather in its bitmap,
  // a few hundred at a time in bulk, and it becomes pages when the buffer
  // changes and at finish.
  struct GsMemoryPages {
    struct Gathered {
      GsBuffer buffer;
      bool write = false;
      bool active = false;
      BufferPages pages{GsBuffer{}};
      // Rectangles not yet in the bitmap.
      std::array<PixelRect, BufferPages::kBulkRects> pending{};
      u32 pendingCount = 0;
      void addPending() {
        pages.add(std::span<const PixelRect>(pending.data(), pendingCount));
        pendingCount = 0;
      }
    };
    PageSet read;
    PageSet written;
    Gathered frame, depth, texture;
    void add(const GsPrimitive& prim);
    void finish();
    // Empty again; the bitmaps keep their storage and are reset as they are
    // taken up.
    void clear();

  private:
    void gather(Gathered& g, const GsBuffer& buffer, bool write, const PixelRect& rect);
    void restart(Gathered& g, const GsBuffer& buffer, bool write);
    void flush(Gathered& g);
  } chunkPages;

  // The batch's hardware-path primitives, their vertices and PrimStates, and
  // per PrimState the decoded texture chosen for it in draw generation
  // `decidedIn` (kNoGpuObject: none).
  HardwareExpansion hardware{1};
  std::vector<GsPrimitive> hardwarePrims;
  struct StateTexture {
    u64 decidedIn = 0;
    GpuId view = kNoGpuObject;
    DecodedTexture* entry = nullptr;
  };
  std::vector<StateTexture> stateTextures;
  u64 drawGeneration = 0;
  // The run being drawn, as its passes need it.
  struct HardwareDraw {
    size_t first = 0;
    size_t end = 0;
    u64 vertexOffset = 0;  // bytes into the vertex ring
    bool counting = false;
    bool destCopy = false;
    float zScale = 0;
    float zBias = 0;
    WriteMasks masks;
  } run;
  // Pipeline states by key, made at first use, and the floor pass's blend.
  std::unordered_map<u32, GpuId> blendStates;
  std::unordered_map<u32, GpuId> depthStates;
  GpuId floorBlend = kNoGpuObject;
  // The whole texture's pages for the last texture asked about.
  struct TexturePagesMemo {
    bool valid = false;
    u32 tbp = 0, tbw = 0, tpsm = 0;
    s32 tw = 0, th = 0;
    PageSet pages;
  } texturePagesMemo;
  DecodedTextures decodedTextures;

  u64 hardwareDraws = 0;
  u64 gsMemoryDraws = 0;
  u64 surfaceSyncs = 0;
  u64 frames = 0;  // frame ends seen

  // The picture the presentation and captures read out, and its CPU copy.
  struct Picture {
    GpuId texture = kNoGpuObject;
    GpuId unordered = kNoGpuObject;
    GpuId shaderResource = kNoGpuObject;
    GpuId staging = kNoGpuObject;
    u32 width = 0;
    u32 height = 0;
  } picture;
  // The swap chain's buffer 0 as a render target, and the client size it has.
  struct BackBuffer {
    GpuId view = kNoGpuObject;
    u32 width = 0;
    u32 height = 0;
  } backBuffer;
  // The page bookkeeping that transfers and read-outs tell what they do:
  // the page coherence above.
  std::unique_ptr<GsGpuPageBook> pageBook = makeCoherentPages(*this);
  GsGpuPalettes palettes;
  GsGpuUploadRecords uploadRecords;
  std::vector<u64> uploadData;  // an upload's words and the zero word after them
  GsGpuMinimap minimapOverlay;
  std::unique_ptr<GpuTimestampQueries> timestamps;
  std::unique_ptr<GsGpuTiming> timing;  // made at the first timed work
  // Seconds the graphics card was busy; written by the graphics (GS) thread,
  // read by the statistics on the main thread.
  std::atomic<double> busySeconds{0};

  // The surface of the buffer, at least as large as asked (sizes bounded to
  // 64 .. 2,048 by 32 .. 2,048), made or remade larger; none when its texture
  // cannot be made, and then it owns no page.
  std::optional<u32> findSurface(const GsBuffer& buffer, bool depth, bool count, u32 minWidth, u32 minHeight);
  // Samples of the surface that the pages cover.
  SampleRect pageRect(const Surface& surface, const PageSet& pageSet) const {
    return surfacePageRect(surface.shape(), pageSet, static_cast<u32>(scale));
  }
  // Stores the surface's dirty pages into GS memory.
  void writeBack(u32 surface);
  // Writes back every surface that holds a dirty page of the set.
  void syncPages(const PageSet& pageSet);
  // Makes the surface current for the wanted pages; those of `claim` the
  // caller overwrites whole and are taken without loading.
  void loadSurface(u32 surface, const PageSet& wanted, const PageSet& claim);

  // The hardware path (gs_gpu_hardware*.cpp). Draws hardware primitives
  // [first, end) of the batch, whose vertices lie at vertexOffset bytes of
  // the vertex ring, reading a copy of the destination or not.
  void drawHardware(size_t first, size_t end, u64 vertexOffset, bool destCopy);
  // One pass of the run: the FastPass block, the blend and depth states for
  // what it writes, and the draw loop.
  void drawPass(PassMode mode, bool colour, bool alpha, bool depth);
  // The run's primitives in runs of one PrimState each.
  void drawRuns(size_t first, size_t end);
  GpuId blendState(const GsDrawState& p, u32 writeMask, bool destCopy);
  GpuId depthState(const GsDrawState& p, bool depthWrite);
  // The pages of p's texture the draw reads.
  PageSet texturePages(const GsPrimitive& p);
  // The colour or count surface the run's one texture lives in, owning every
  // page of `read` with none stale.
  std::optional<u32> textureSurface(size_t first, size_t end, const PageSet& read);
  // A shader-resource view of a copy of the surface's pixels x0..x1, y0..y1.
  GpuId surfaceCopy(u32 surface, const PixelRect& rect);
  // The decoded texture of p (drawn with `state`), or none.
  DecodedTexture* decodedTexture(const GsPrimitive& p, const PrimState& state);

private:
  // Draws the run that ends; false when an append failed.
  bool endRun(const HardwareRun& ended);
  // Hardware primitives [first, end) drawn on the GS-memory path instead.
  void drawOnGsMemory(size_t first, size_t end);
  // Streams the expansion's chunk and draws it; false when an append failed.
  bool drawGsMemoryChunk();
  void drawGsMemory(u32 vertexCount, u64 vertexOffset);
  bool makeSurfaceTexture(Surface& surface);
  void releaseSurfaceTexture(Surface& surface);
  GsSurfaceJob surfaceJob(const Surface& surface, const SampleRect& rect, const PageSet& marked) const;
  void writeSurfaceJob(const GsSurfaceJob& job);
  void runSurfaceProgram(GsGpuProgram id, GpuId source, GpuId target, const SampleRect& rect);
  void drawDepthLoad(const Surface& surface, const SampleRect& rect);
  bool makeBuffers(std::string& error);
  bool makePrograms(std::string& error);
  bool makeStates(std::string& error);
  bool makeSwapChain(std::string& error);
  void releaseAll();
  GsGpuTiming& gpuTiming();
  void releasePicture();
  void releasePresentation();
  void buildMinimapMesh();
  bool makeMinimapTargets(u32 size);
  void releaseMinimapTargets();
  void releaseMinimap();
  void release(GpuId& object);
  void release(GpuBufferViews& views);
};
