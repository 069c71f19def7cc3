// The Linux window's presentation in memory: a 640 x 448 frame into a
// 1920 x 1080 client area (4:3, the frame-rate counter on, the surface's
// B, G, R, X order), against one memcpy of a 1920 x 1080 x 4 buffer in the
// same run. Both take turns in each round; the best round of each counts.
#include <cstdio>
#include <cstring>
#include <vector>

#include "best_time.h"
#include "platform/picture_draw.h"
#include "port/picture_layout.h"

int main() {
  constexpr int kWidth = 640, kHeight = 448, kClientWidth = 1920, kClientHeight = 1080;
  constexpr int kRounds = 200;
  std::vector<u32> frame(size_t{kWidth} * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<u32>(i * 2654435761u);
  std::vector<u32> surface(size_t{kClientWidth} * kClientHeight);
  std::vector<u32> copy(surface.size());
  std::vector<u32> source(surface.size(), 0x12345678);

  const PictureLayout layout = layoutPicture(kClientWidth, kClientHeight, false, "60/143");
  platform::PictureDrawer drawer;
  const platform::PictureDraw draw{.pixels = frame,
                                   .width = kWidth,
                                   .height = kHeight,
                                   .picture = layout.picture,
                                   .bars = layout.bars,
                                   .boxes = layout.boxes,
                                   .lit = layout.lit,
                                   .litColour = kCounterColour};
  const platform::PixelBuffer out{.pixels = surface.data(), .pitch = kClientWidth, .width = kClientWidth,
                                  .height = kClientHeight, .order = platform::PixelOrder::kBgrx};
  BestTime present, memcpyTime;
  for (int round = 0; round < kRounds; ++round) {
    present.time([&] { drawer.draw(draw, out); });
    memcpyTime.time([&] { std::memcpy(copy.data(), source.data(), copy.size() * sizeof(u32)); });
  }
  // Keeps both results alive.
  std::printf("checksum %08x %08x\n", surface[size_t{kClientWidth} * 500 + 900], copy[12345]);
  std::printf("present 640x448 into 1920x1080: %.3f ms; memcpy of 1920x1080x4: %.3f ms; ratio %.2f\n",
              present.best * 1e3, memcpyTime.best * 1e3, present.best / memcpyTime.best);
  return 0;
}
