#include "extras/icon_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The framings: the whole model takes a little over half the largest extent
// on each side of its centre; the close one centres a third down the height.
constexpr float kWholeHalfSize = 0.52f;
constexpr float kCloseCentreY = 0.33f;
constexpr float kCloseHalfSize = 0.35f;
constexpr float kBoundsStart = 1e9f;

constexpr float kFarDepth = 1e9f;
constexpr float kMinArea = 1e-9f;
// Pixel ranges are clamped here before truncation, one past each side: far
// vertices then still cover the whole row or column, and no value outside an
// int is ever converted.
constexpr float kLowestCoordinate = -1.0f;
constexpr float kHighestCoordinate = float(kIconRenderSize + 1);

// Light from the upper front left (y down, z into the screen).
constexpr float kLightLength = 0.98994949366116653f;  // sqrt(0.98)
constexpr std::array<float, 3> kLight = {0.3f / kLightLength, -0.5f / kLightLength, -0.8f / kLightLength};
constexpr float kDiffuse = 0.6f;
constexpr float kAmbient = 0.55f;
constexpr float kMinNormalLength = 1e-6f;

constexpr float kTexelMax = float(kIconTextureSide - 1);
constexpr float kChannelMax = 31.0f;

struct Frame {
  float centreX = 0, centreY = 0, halfSize = 0;
};

Frame frameFor(std::span<const IconVertex> vertices, IconFraming framing) {
  std::array<float, 3> low = {kBoundsStart, kBoundsStart, kBoundsStart};
  std::array<float, 3> high = {-kBoundsStart, -kBoundsStart, -kBoundsStart};
  for (const IconVertex& v : vertices) {
    const std::array<float, 3> p = {v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  const float extentY = high[1] - low[1];
  Frame frame;
  frame.centreX = (low[0] + high[0]) / 2;
  if (framing == IconFraming::kWhole) {
    frame.centreY = (low[1] + high[1]) / 2;
    frame.halfSize = kWholeHalfSize * std::max({high[0] - low[0], extentY, high[2] - low[2]});
  } else {
    frame.centreY = low[1] + kCloseCentreY * extentY;
    frame.halfSize = kCloseHalfSize * extentY;
  }
  return frame;
}

// The texture's channels as fractions of full intensity, looked up per texel.
struct TexelColour {
  float r, g, b;
};

std::vector<TexelColour> texelColours(std::span<const u16> texels) {
  std::vector<TexelColour> colours(kIconTexels);
  for (size_t i = 0; i < kIconTexels; ++i) {
    const u16 t = texels[i];
    colours[i] = {float(t & kTexelChannelMask) / kChannelMax,
                  float(t >> kTexelGreenShift & kTexelChannelMask) / kChannelMax,
                  float(t >> kTexelBlueShift & kTexelChannelMask) / kChannelMax};
  }
  return colours;
}

// A co-ordinate on the texture, in texels from the first texel's centre, kept
// inside the texture (NaN to 0).
float texelCoordinate(float uv) {
  const float t = uv * float(kIconTextureSide) - 0.5f;
  return t > 0 ? std::min(t, kTexelMax) : 0.0f;
}

// Bilinear filtering with the edge texels repeated.
TexelColour sampleTexture(const std::vector<TexelColour>& texture, float u, float v) {
  const float su = texelCoordinate(u), sv = texelCoordinate(v);
  const int s = int(su), t = int(sv);
  const float fs = su - float(s), ft = sv - float(t);
  const int s1 = std::min(s + 1, kIconTextureSide - 1), t1 = std::min(t + 1, kIconTextureSide - 1);
  const TexelColour& a = texture[size_t(t * kIconTextureSide + s)];
  const TexelColour& b = texture[size_t(t * kIconTextureSide + s1)];
  const TexelColour& c = texture[size_t(t1 * kIconTextureSide + s)];
  const TexelColour& d = texture[size_t(t1 * kIconTextureSide + s1)];
  const float wa = (1 - fs) * (1 - ft), wb = fs * (1 - ft), wc = (1 - fs) * ft, wd = fs * ft;
  return {a.r * wa + b.r * wb + c.r * wc + d.r * wd, a.g * wa + b.g * wb + c.g * wc + d.g * wd,
          a.b * wa + b.b * wb + c.b * wc + d.b * wd};
}

float shadeFor(float nx, float ny, float nz) {
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  const float facing = -(nx * kLight[0] + ny * kLight[1] + nz * kLight[2]) / std::max(length, kMinNormalLength);
  return std::max(facing, 0.0f) * kDiffuse + kAmbient;
}

// The first and last pixel a triangle's extent from `low` to `high` can touch.
std::array<int, 2> pixelRange(float low, float high) {
  const int first = int(std::clamp(low, kLowestCoordinate, kHighestCoordinate));
  const int last = int(std::clamp(high, kLowestCoordinate, kHighestCoordinate)) + 1;
  return {std::max(first, 0), std::min(last, kIconRenderSize - 1)};
}

class Rasteriser {
public:
  Rasteriser(IconImage& image, const Frame& frame, std::span<const u16> texels)
      : image_(image), frame_(frame), depth_(size_t(kIconRenderSize) * kIconRenderSize, kFarDepth),
        texture_(texelColours(texels)) {}

  void draw(const IconVertex& v0, const IconVertex& v1, const IconVertex& v2) {
    const float x0 = mapX(v0.x), y0 = mapY(v0.y);
    const float x1 = mapX(v1.x), y1 = mapY(v1.y);
    const float x2 = mapX(v2.x), y2 = mapY(v2.y);
    // Not finite when a vertex maps beyond float range.
    const float area = (y1 - y2) * (x0 - x2) + (y0 - y2) * (x2 - x1);
    if (!std::isfinite(area) || std::fabs(area) < kMinArea) return;
    const auto [left, right] = pixelRange(std::min({x0, x1, x2}), std::max({x0, x1, x2}));
    const auto [top, bottom] = pixelRange(std::min({y0, y1, y2}), std::max({y0, y1, y2}));
    for (int py = top; py <= bottom; ++py) {
      const float dy = float(py) + 0.5f - y2;
      for (int px = left; px <= right; ++px) {
        const float dx = float(px) + 0.5f - x2;
        const float w0 = (dx * (y1 - y2) + dy * (x2 - x1)) / area;
        const float w1 = (dy * (x0 - x2) + dx * (y2 - y0)) / area;
        const float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const size_t index = size_t(py) * kIconRenderSize + size_t(px);
        const float z = w0 * v0.z + w1 * v1.z + w2 * v2.z;
        if (!(z < depth_[index])) continue;
        depth_[index] = z;
        const float shade = shadeFor(w0 * v0.nx + w1 * v1.nx + w2 * v2.nx, w0 * v0.ny + w1 * v1.ny + w2 * v2.ny,
                                     w0 * v0.nz + w1 * v1.nz + w2 * v2.nz);
        const TexelColour colour =
            sampleTexture(texture_, w0 * v0.u + w1 * v1.u + w2 * v2.u, w0 * v0.v + w1 * v1.v + w2 * v2.v);
        image_.pixels[index] = {std::min(shade * colour.r, 1.0f), std::min(shade * colour.g, 1.0f),
                                std::min(shade * colour.b, 1.0f), 1.0f};
      }
    }
  }

private:
  float mapX(float x) const { return ((x - frame_.centreX) / frame_.halfSize * 0.5f + 0.5f) * kIconRenderSize; }
  float mapY(float y) const { return ((y - frame_.centreY) / frame_.halfSize * 0.5f + 0.5f) * kIconRenderSize; }

  IconImage& image_;
  Frame frame_;
  std::vector<float> depth_;
  std::vector<TexelColour> texture_;
};

}  // namespace

IconImage renderIcon(std::span<const IconVertex> vertices, std::span<const u16> texels, IconFraming framing) {
  IconImage image(kIconRenderSize);
  const Frame frame = frameFor(vertices, framing);
  // A model with no height (close framing) or no extent at all has no scale
  // to draw it at.
  if (!(std::isfinite(frame.halfSize) && frame.halfSize > 0) || texels.size() < kIconTexels) return image;
  Rasteriser rasteriser(image, frame, texels);
  for (size_t k = 0; k + 2 < vertices.size(); k += 3) rasteriser.draw(vertices[k], vertices[k + 1], vertices[k + 2]);
  return image;
}
