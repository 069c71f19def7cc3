#pragma once
// The graphics-card renderer as the GS core sees it: what the core hands it in
// place of the CPU renderer once it draws (primitive batches, image transfers,
// CLUT loads, frame presentation) and what it reads back from it (GS memory,
// the displayed picture). The console owns one through this interface.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/minimap_view.h"
#include "common/types.h"

class GsRecords;
struct DisplayArea;

class GsRenderer {
public:
  // Render scales the renderer supports: pictures are scale x the GS size.
  static constexpr int kMinScale = 1;
  static constexpr int kMaxScale = 4;

  virtual ~GsRenderer() = default;

  // Creates the device and every shared resource on the window (null when
  // headless) at the given scale (kMinScale to kMaxScale). False with the
  // reason in `error` when the machine cannot draw this way.
  virtual bool init(void* window, int scale, std::string& error) = 0;
  virtual int scale() const = 0;

  // Draws one batch of records into the renderer's GS memory, in order.
  virtual void draw(const GsRecords& records) = 0;
  // A host-to-local image transfer with the BITBLTBUF, TRXPOS and TRXREG in
  // force at its TRXDIR write and its data words.
  virtual void upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words) = 0;
  // A local-to-local copy.
  virtual void localCopy(u64 bitbltbuf, u64 trxpos, u64 trxreg) = 0;
  // Palette slots that loadClut hands out in turn, each new palette taking
  // the next and displacing the one that held it.
  static constexpr u32 kPaletteSlotRing = 4095;

  // A CLUT load of the palette at `cbp` (stored in `clutPsm`, CSM2 when
  // `csm2`, 256 colours when `full`, else 16 at entry csa x 16); returns the
  // palette slot that records kicked from now on carry.
  virtual u32 loadClut(u32 previousSlot, u32 cbp, u32 clutPsm, bool csm2, u32 csa, bool full, u64 texclut,
                       u64 texa) = 0;

  // Shows the area of the renderer's GS memory at the end of a frame.
  virtual void present(const DisplayArea& area) = 0;
  // Writes every cached surface back and copies the first (1x) layer of its
  // GS memory into `words`; false when the read-back failed.
  virtual bool readGsMemory(std::span<u32> words) = 0;
  // The displayed area at `scale` x its size, rows from the top; false when
  // the read-back failed.
  virtual bool readPicture(const DisplayArea& area, int scale, std::vector<u32>& pixels) = 0;

  // The end of a frame: the renderer gathers the graphics card's timings.
  virtual void frameTiming() {}
  // Seconds the graphics card was busy so far (read by another thread).
  virtual double busySeconds() const { return 0; }

  // The minimap that present draws over the picture (MinimapCopy::copyFrom
  // once per presented frame); null: none. Set before the first frame and
  // not changed while the graphics threads run.
  MinimapPublication* minimap = nullptr;
  // What present asks of the program once per presented frame: whether the
  // picture is 16:9 (null: 4:3) and the frame-rate counter's text (null or
  // "": no counter). Set like `minimap`.
  std::function<bool()> isWideScreen;
  std::function<std::string()> frameRateText;
};

// A renderer that cannot draw: its init fails with the given reason. What the
// console makes where the platform has no graphics device.
class UnavailableGsRenderer : public GsRenderer {
public:
  explicit UnavailableGsRenderer(std::string reason) : reason_(std::move(reason)) {}

  bool init(void*, int, std::string& error) override {
    error = reason_;
    return false;
  }
  int scale() const override { return kMinScale; }
  void draw(const GsRecords&) override {}
  void upload(u64, u64, u64, std::span<const u64>) override {}
  void localCopy(u64, u64, u64) override {}
  u32 loadClut(u32 previousSlot, u32, u32, bool, u32, bool, u64, u64) override { return previousSlot; }
  void present(const DisplayArea&) override {}
  bool readGsMemory(std::span<u32>) override { return false; }
  bool readPicture(const DisplayArea&, int, std::vector<u32>&) override { return false; }

private:
  std::string reason_;
};
