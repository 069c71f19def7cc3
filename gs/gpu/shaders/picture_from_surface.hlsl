// The displayed picture read from a colour surface: a sample's channels,
// saturated, become bytes (x 255 + 0.5, truncated); a 16-bit frame keeps
// only its five bits per channel; alpha is always 255.
struct SurfacePictureConstants {
  uint originX;  // samples
  uint originY;
  uint width;    // output pixels
  uint height;
  uint field;
  uint step;     // samples per output pixel: SCALE / m
  uint bits16;
};

static const uint SURFACE_PICTURE_ALPHA = 0xFF000000u;

uint surfaceChannel(float c, uint bits16) {
  uint b = uint(saturate(c) * 255.0f + 0.5f);
  if (bits16 != 0u) b = b & 0xF8u;
  return b;
}

uint surfacePicturePixel(SurfacePictureConstants k, float4 sample) {
  return surfaceChannel(sample.x, k.bits16) | (surfaceChannel(sample.y, k.bits16) << 8) |
         (surfaceChannel(sample.z, k.bits16) << 16) | SURFACE_PICTURE_ALPHA;
}

// The surface sample that output pixel (px, py) shows.
uint2 surfacePictureSample(SurfacePictureConstants k, uint px, uint py) {
  uint r = py;
  if (k.field != 0u) r = py / 2u;
  return uint2(k.originX + px * k.step, k.originY + r * k.step);
}
