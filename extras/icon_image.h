#pragma once
// A square picture of float RGBA pixels, the form the icon is drawn and
// filtered in before it is encoded.
#include <cstddef>
#include <vector>

struct IconPixel {
  float r = 0, g = 0, b = 0, a = 0;  // nominally 0 to 1
};

// Row-major from the top row; a pixel nobody drew is (0, 0, 0, 0).
struct IconImage {
  explicit IconImage(int side) : size(side), pixels(size_t(side) * size_t(side)) {}

  IconPixel& at(int x, int y) { return pixels[size_t(y) * size_t(size) + size_t(x)]; }
  const IconPixel& at(int x, int y) const { return pixels[size_t(y) * size_t(size) + size_t(x)]; }

  int size;
  std::vector<IconPixel> pixels;
};

// The image shrunk by an integer factor: each output pixel is the mean of a
// factor x factor block. Pixels past the last whole block are left out (the
// last 16 rows and columns of 1,024 for 21). Since undrawn pixels are all 0,
// the colours come out premultiplied by the covered fraction, their alpha.
IconImage boxDownscale(const IconImage& source, int factor);
