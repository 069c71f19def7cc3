// Random streams of GS work (drawing into frames that later draws texture
// from, uploads, local copies, CLUT loads, read-outs, sprites that texture
// from their own frame) drawn by the GS workers must leave GS memory and the
// published picture exactly as drawing everything in order does.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "scheduler_support.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

// Three 128 x 128 PSMCT32 frames, a depth buffer, palettes and an 8-bit
// texture, all 128 pixels wide.
constexpr u32 kFrames[] = {0, 16, 32};  // pages
// Pages, like the frames. The next two constants are block numbers, page × 32.
constexpr u32 kDepthPage = 48;
constexpr u32 kPaletteBlock = 64 * 32;
constexpr u32 kTexture8Block = 72 * 32;
// In units of 64 pixels, the unit FBW and BITBLTBUF widths use.
constexpr u32 kWidth = 2;  // 128 pixels
constexpr int kSide = 128;

// kWrite carries a register write. kReadOut carries in value the frame page to show. kFlush closes
// the open batch.
struct Op {
  enum Kind { kWrite, kReadOut, kFlush } kind = kWrite;
  u32 reg = 0;
  u64 value = 0;
};

class StreamMaker {
public:
  explicit StreamMaker(u32 seed) : random_(seed) {}

  // Of every 10 picks, 3 are untextured draws, 2 textured draws, and 1 each for an upload, a local
  // copy, a CLUT load, a read-out and a self-texturing sprite.
  std::vector<Op> make(int count) {
    for (int i = 0; i < count; ++i) {
      switch (pick(10)) {
        case 0: case 1: case 2: draw(false); break;
        case 3: case 4: draw(true); break;
        case 5: upload(); break;
        case 6: localCopy(); break;
        case 7: clutLoad(); break;
        case 8: readOut(); break;
        default: feedbackSprite(); break;
      }
    }
    return std::move(ops_);
  }

private:
  // Uniform in 0 to n - 1 inclusive.
  u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(random_); }
  // 0 to kSide inclusive, so shapes can reach the frame's right and bottom edges.
  int coordinate() { return static_cast<int>(pick(kSide + 1)); }
  void write(u32 reg, u64 value) { ops_.push_back({Op::kWrite, reg, value}); }

  // Each draw sets its frame, depth buffer, a random ZTE and a scissor covering the whole 128 x
  // 128 frame.
  void target(u32 frame, bool zte) {
    write(kFrame1, frameValue(frame, kWidth));
    write(kZbuf1, zbufValue(kDepthPage));
    write(kTest1, testValue(zte));
    write(kScissor1, scissorValue(0, kSide - 1, 0, kSide - 1));
  }

  void shape(bool textured, u32 colour) {
    RegisterStream s;
    if (pick(2) == 0) {
      int x0 = coordinate(), x1 = coordinate(), y0 = coordinate(), y1 = coordinate();
      addSprite(s, textured, x0, y0, x1, y1, colour);
    } else {
      addTriangle(s, textured, {{{coordinate(), coordinate()}, {coordinate(), coordinate()},
                                 {coordinate(), coordinate()}}}, colour);
    }
    for (const RegisterWrite& w : s) write(w.reg, w.value);
  }

  // A draw into one frame, textured from another frame (which open or
  // in-flight batches may draw) or from the 8-bit texture through the CLUT.
  void draw(bool textured) {
    const u32 frame = kFrames[pick(3)];
    target(frame, pick(2) == 0);
    if (textured) {
      if (pick(3) == 0) {
        write(kTex0_1, tex0Value(kTexture8Block, kWidth, kPsmT8, 6));
      } else {
        u32 source = kFrames[pick(3)];
        // frame / 16 is the frame's index, and adding 1 or 2 mod 3 always picks another one. For
        // example, frame 16 (index 1) with pick 0 gives index 2, page 32.
        if (source == frame) source = kFrames[(pick(2) + 1 + frame / 16) % 3];
        write(kTex0_1, tex0Value(source * 32, kWidth, kPsmCt32, 6));
      }
    }
    // One to four shapes, each with a random 24-bit colour and bit 24 forced on.
    for (u32 n = pick(4) + 1; n > 0; --n) shape(textured, pick(0x1000000) | 0x01000000);
    // A quarter of draws close the open batch early, varying where batches split.
    if (pick(4) == 0) ops_.push_back({Op::kFlush});
  }

  void feedbackSprite() {
    const u32 frame = kFrames[pick(3)];
    target(frame, pick(2) == 0);
    const u32 rowsDown = pick(3) * 32;
    // Moves the texture base rowsDown / 32 page rows down its own frame, at kWidth pages a row and
    // 32 blocks a page. rowsDown 64 gives 2 × 2 × 32 = 128 blocks, so the sprite textures from the
    // frame it draws into.
    write(kTex0_1, tex0Value(frame * 32 + rowsDown / 32 * kWidth * 32, kWidth, kPsmCt32, 6));
    RegisterStream s;
    addSprite(s, true, coordinate(), coordinate(), coordinate(), coordinate(), pick(256));
    for (const RegisterWrite& w : s) write(w.reg, w.value);
  }

  // Width and height are 1-24, and the position keeps the rectangle inside the 128 x 128 area.
  void transferRect(u32& x, u32& y, u32& w, u32& h) {
    w = pick(24) + 1;
    h = pick(24) + 1;
    x = pick(kSide - w + 1);
    y = pick(kSide - h + 1);
  }

  void upload() {
    u32 x, y, w, h;
    transferRect(x, y, w, h);
    u32 block = kFrames[pick(3)] * 32;
    u32 psm = kPsmCt32;
    if (pick(3) == 0) {
      block = pick(2) == 0 ? kPaletteBlock : kTexture8Block;
      // The palette area is uploaded as PSMCT32 and the texture area as PSMT8.
      psm = block == kPaletteBlock ? kPsmCt32 : kPsmT8;
    }
    write(kBitbltbuf, u64{block} << 32 | u64{kWidth} << 48 | u64{psm} << 56);
    write(kTrxpos, u64{x} << 32 | u64{y} << 48);
    write(kTrxreg, u64{w} | u64{h} << 32);
    // TRXDIR 0 is a host-to-local upload fed by the HWREG writes below.
    write(kTrxdir, 0);
    // Rounds the payload up to whole 64-bit HWREG writes. A 3 x 3 PSMT8 upload is 72 bits, so 2
    // writes.
    const u64 words = (u64{w} * h * bitsPerPixel(psm) + 63) / 64;
    for (u64 i = 0; i < words; ++i) write(kHwreg, u64{pick(0xFFFFFFFF)} << 32 | pick(0xFFFFFFFF));
  }

  void localCopy() {
    u32 sx, sy, w, h;
    transferRect(sx, sy, w, h);
    const u32 dx = pick(kSide - w + 1);
    const u32 dy = pick(kSide - h + 1);
    const u32 from = kFrames[pick(3)] * 32;
    const u32 to = kFrames[pick(3)] * 32;
    // Source block and width in the low half, destination in the high half. Both PSM fields are
    // left 0.
    write(kBitbltbuf, u64{from} | u64{kWidth} << 16 | u64{to} << 32 | u64{kWidth} << 48);
    write(kTrxpos, u64{sx} | u64{sy} << 16 | u64{dx} << 32 | u64{dy} << 48);
    write(kTrxreg, u64{w} | u64{h} << 32);
    // TRXDIR 2 is a local copy within GS memory.
    write(kTrxdir, 2);
  }

  // CLD 1 always loads, CLD 4 only for a new CBP.
  void clutLoad() {
    // Alternates between two palettes 4 blocks apart, so CLD 4 sometimes sees a new CBP and
    // sometimes the same one.
    const u32 cbp = kPaletteBlock + pick(2) * 4;
    write(kTex0_1, tex0Value(kTexture8Block, kWidth, kPsmT8, 6, cbp, pick(2) == 0 ? 1 : 4));
  }

  void readOut() {
    // Only the first two frames are ever shown.
    ops_.push_back({Op::kReadOut, 0, kFrames[pick(2)]});
  }

  std::mt19937 random_;
  std::vector<Op> ops_;
};

void run(Gs& gs, const std::vector<Op>& ops, bool stepByStep) {
  using namespace gs_privileged;
  gs.privileged[kPmode] = 1;
  // Circuit 1 shows a 128 x 128 picture, and each read-out picks its frame through DISPFB1.
  gs.privileged[kDisplay1] = u64{kSide - 1} << 32 | u64{kSide - 1} << 44;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kWrite: gs.writeRegister(op.reg, op.value); break;
      case Op::kReadOut:
        // FBP is the frame's page and FBW is kWidth.
        gs.privileged[kDispfb1] = op.value | u64{kWidth} << 9;
        gs.queueFrame();
        break;
      case Op::kFlush: gs.flushDraws(); break;
    }
    // Waiting after every op keeps any work from overlapping the next write, which gives the
    // serial reference.
    if (stepByStep) gs.waitIdle();
  }
  // The final wait lets the memory and published picture be compared once all work is finished.
  gs.waitIdle();
}

// Seeds the first 80 pages (2,048 words each), holding the frames, depth, palettes and texture,
// with the same words in every run.
void fill(Gs& gs) {
  std::mt19937 random(7);
  for (u32 i = 0; i < 80 * 2048; ++i) gs.memory.words()[i] = static_cast<u32>(random());
}

TEST(GsHazardStream, WorkersDrawWhatTheSerialOrderDraws) {
  for (const u32 seed : {1u, 2u, 3u, 4u}) {
    // Every run of a seed replays the same stream.
    const std::vector<Op> ops = StreamMaker(seed).make(300);
    // The reference: each batch drawn as it closes, everything finished
    // before the next register write.
    auto reference = std::make_unique<Gs>();
    useTestPipeline(*reference);
    // The reference draws each batch synchronously as it is handed over. Runs under test keep the
    // default sink.
    reference->drawSink = [&reference](GsDrawBatch& batch) { reference->drawBatch(batch); };
    fill(*reference);
    run(*reference, ops, true);
    for (const unsigned workers : {1u, 2u, 6u}) {
      for (int repeat = 0; repeat < 2; ++repeat) {
        auto gs = std::make_unique<Gs>();
        // 1, 2 and 6 workers, each run twice, vary the scheduling while the stream stays fixed.
        gs->workers().requestedWorkers = workers;
        useTestPipeline(*gs);
        fill(*gs);
        run(*gs, ops, false);
        const std::string what =
            "seed " + std::to_string(seed) + ", " + std::to_string(workers) + " workers, run " + std::to_string(repeat);
        for (u32 i = 0; i < kGsMemoryWords; ++i) {
          ASSERT_EQ(gs->memory.words()[i], reference->memory.words()[i]) << what << ", word " << i;
        }
        // scoped_lock takes both mutexes without risk of lock-order deadlock.
        std::scoped_lock lock(gs->published.mutex, reference->published.mutex);
        EXPECT_EQ(gs->published.serial, reference->published.serial) << what;
        EXPECT_EQ(gs->published.pixels, reference->published.pixels) << what;
        // More than 10 batches shows the stream really was split into many batches of work.
        EXPECT_GT(gs->batchCount, 10u) << what;
      }
    }
  }
}

}  // namespace
