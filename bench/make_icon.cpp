// Speed of the program icon's drawing: both 1,024 x 1,024 renders of a
// 2,000-triangle textured model (a sphere, every triangle lit and filtered),
// the four box filters and the four encodes, as the program does them once
// before the first window opens. The reference is the memory traffic the
// renders cannot avoid: one pass that writes two render-sized float pictures
// and reads them back. The icon must take at most 5 times the reference.
// Run a release build: build/release/bench/bench_make_icon [rounds]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "best_time.h"
#include "extras/icon_file.h"
#include "extras/icon_image.h"
#include "extras/icon_model.h"
#include "extras/icon_render.h"

namespace {

constexpr int kRings = 25;
constexpr int kSegments = 40;  // kRings x kSegments quads of two triangles
constexpr float kRadius = 0.5f;
constexpr double kMaxRatio = 5.0;

IconVertex onSphere(int ring, int segment) {
  const float theta = std::numbers::pi_v<float> * float(ring) / kRings;
  const float phi = 2 * std::numbers::pi_v<float> * float(segment) / kSegments;
  const float nx = std::sin(theta) * std::cos(phi), ny = -std::cos(theta), nz = std::sin(theta) * std::sin(phi);
  return {kRadius * nx, kRadius * ny, kRadius * nz, nx, ny, nz, float(segment) / kSegments, float(ring) / kRings};
}

std::vector<IconVertex> sphere() {
  std::vector<IconVertex> v;
  for (int r = 0; r < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const IconVertex a = onSphere(r, s), b = onSphere(r, s + 1), c = onSphere(r + 1, s), d = onSphere(r + 1, s + 1);
      v.insert(v.end(), {a, b, d, a, d, c});
    }
  }
  return v;
}

std::vector<u16> texture() {
  std::vector<u16> texels(kIconTexels);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = u16(i * 2654435761u >> 17);
  return texels;
}

size_t makeIconImages(const std::vector<IconVertex>& model, const std::vector<u16>& texels) {
  const IconImage whole = renderIcon(model, texels, IconFraming::kWhole);
  const IconImage close = renderIcon(model, texels, IconFraming::kClose);
  size_t bytes = 0;
  for (int side : {256, 48}) bytes += encodeIconImage(boxDownscale(whole, kIconRenderSize / side)).size();
  for (int side : {32, 16}) bytes += encodeIconImage(boxDownscale(close, kIconRenderSize / side)).size();
  return bytes;
}

// Two render-sized pictures written (zeroed) and read back.
float writeAndReadBack() {
  float sum = 0;
  for (int i = 0; i < 2; ++i) {
    const IconImage image(kIconRenderSize);
    for (const IconPixel& p : image.pixels) sum += p.r + p.g + p.b + p.a;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::vector<IconVertex> model = sphere();
  const std::vector<u16> texels = texture();
  BestTime icon, reference;
  volatile size_t sinkBytes = 0;
  volatile float sinkSum = 0;
  for (int round = 0; round < rounds; ++round) {
    icon.time([&] { sinkBytes = makeIconImages(model, texels); });
    reference.time([&] { sinkSum = writeAndReadBack(); });
  }
  const double ratio = icon.best / reference.best;
  std::printf("icon of %zu triangles: %.2f ms; writing and reading back two pictures: %.2f ms\n", model.size() / 3,
              icon.best * 1e3, reference.best * 1e3);
  std::printf("ratio %.2f (at most %.1f)\n", ratio, kMaxRatio);
  return 0;
}
