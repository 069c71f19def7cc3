// Speed of the constant-colour span fill against a plain loop that stores one
// word per pixel through RowAddress::Half::at, over 448 rows of a 640-pixel
// PSMCT32 frame:
//   fillSpan without a keep mask (stores only)          at least 0.8
//   fillSpan with FBMSK 0x00FF0000 (read, merge, store)  at least 0.5
//   a 640 x 448 constant sprite through Gs::drawSprite   at least 0.7
// And fillSpan into a PSMCT16 frame against the same fill into the PSMCT32
// frame, each without and with a keep mask (FBMSK 0x00FF0000 there,
// 0x0000F800 here, five bits of a channel either way): at least 0.6.
// The ratios are of pixels per second; each variant takes its turn in every
// round and the best round counts. Also the scalar span pipeline (key 0x3C
// with Gouraud colour, every group declined) for the record.
// Run a release build: build/release/bench/bench_pixel_span
#include <cstdio>
#include <memory>

#include "best_time.h"
#include "gs/pixel/fill_span.h"
#include "gs/pixel/span_kit.h"

namespace {

using namespace testing_support;

constexpr int kWidth = 640, kHeight = 448;
constexpr int kRounds = 30;
constexpr u32 kColour = 0x80402010;

void plainStores(Gs& gs, const GsPrimitive& prim) {
  u32* words = gs.memory.words();
  for (int y = 0; y < kHeight; ++y) {
    RowAddress row;
    makeRowAddress(&row, prim, static_cast<u32>(y));
    for (int x = 0; x < kWidth; ++x) words[row.frame.at(static_cast<u32>(x))] = kColour;
  }
}

void fillRows(Gs& gs, const GsPrimitive& prim) {
  for (int y = 0; y < kHeight; ++y) {
    RowAddress row;
    makeRowAddress(&row, prim, static_cast<u32>(y));
    fillSpan(&gs, &prim, &row, 0, kWidth - 1, 0, 0x10, 0x20, 0x40, 0x80);
  }
}

void spanRows(Gs& gs, const GsPrimitive& prim, const SpanStart& start) {
  const GsVertex flat{};
  for (int y = 0; y < kHeight; ++y) prim.spanFunction(&gs, &prim, y, 0, kWidth - 1, &start, &flat);
}

GsPrimitive frame(u32 fbmsk, u32 psm = kPsmCt32) {
  DrawRegisters regs;
  regs.frame = {.fbp = 0, .fbw = kWidth / 64, .psm = psm, .fbmsk = fbmsk};
  return regs.primitive();
}

}  // namespace

int main() {
  auto gs = std::make_unique<Gs>();
  const GsPrimitive plain = frame(0), masked = frame(0x00FF0000);
  const GsPrimitive plain16 = frame(0, kPsmCt16), masked16 = frame(0x0000F800, kPsmCt16);
  GsPrimitive sprite = plain;
  sprite.kind = GsPrimitiveKind::kSprite;
  sprite.v[0] = {};
  sprite.v[1].x = kWidth * 16;
  sprite.v[1].y = kHeight * 16;
  sprite.v[1].z = 0x1234;
  sprite.v[1].R = 0x10;

  DrawRegisters full;  // fog, alpha test, PSMZ24 depth test, blending, Gouraud
  full.prim = kPrimIip | kPrimFge | kPrimAbe;
  full.frame = {.fbp = 0, .fbw = kWidth / 64};
  full.zbuf = {.zbp = 256, .psm = kPsmZ24};
  full.test = {.ate = 1, .atst = GsTest::kAtstGequal, .aref = 0x20, .afail = GsTest::kAfailFbOnly, .zte = 1,
               .ztst = GsTest::kZtstGequal};
  full.alpha = {0, 1, 0, 1, 0};
  GsPrimitive shaded = full.primitive();
  shaded.spanFunction = kScalarSpan<0x3C>;
  SpanStart start = constantStart(0x80204080, 1000.0);
  start.dz = 3.0;
  start.dR = 0.2f;
  start.dA = -0.1f;
  start.fog = 200.0f;
  start.dfog = 0.05f;

  BestTime stores, fill, fillMasked, fill16, fillMasked16, sprites, scalar;
  for (int r = 0; r < kRounds; ++r) {
    stores.time([&] { plainStores(*gs, plain); });
    fill.time([&] { fillRows(*gs, plain); });
    fillMasked.time([&] { fillRows(*gs, masked); });
    fill16.time([&] { fillRows(*gs, plain16); });
    fillMasked16.time([&] { fillRows(*gs, masked16); });
    sprites.time([&] { gs->drawSprite(sprite, sprite.v[0], sprite.v[1], BandRows::all()); });
    scalar.time([&] { spanRows(*gs, shaded, start); });
  }
  const double pixels = double{kWidth} * kHeight;
  const double storeRate = pixels / stores.best;
  std::printf("plain stores through RowAddress::Half::at: %.0f M pixels per second\n", storeRate * 1e-6);
  auto report = [&](const char* what, const BestTime& t, double least) {
    const double rate = pixels / t.best;
    std::printf("%-40s %7.0f M pixels per second, ratio %.2f (at least %.1f)\n", what, rate * 1e-6,
                rate / storeRate, least);
  };
  report("fillSpan, no keep mask", fill, 0.8);
  report("fillSpan, FBMSK 0x00FF0000", fillMasked, 0.5);
  report("640 x 448 sprite through Gs::drawSprite", sprites, 0.7);
  auto report16 = [&](const char* what, const BestTime& t, const BestTime& twin) {
    std::printf("%-40s %7.0f M pixels per second, ratio %.2f to PSMCT32 (at least 0.6)\n", what,
                pixels / t.best * 1e-6, twin.best / t.best);
  };
  report16("fillSpan PSMCT16, no keep mask", fill16, fill);
  report16("fillSpan PSMCT16, FBMSK 0x0000F800", fillMasked16, fillMasked);
  std::printf("%-40s %7.0f M pixels per second, ratio %.2f (for the record)\n", "scalar span pipeline, key 3C",
              pixels / scalar.best * 1e-6, pixels / scalar.best / storeRate);
  return 0;
}
