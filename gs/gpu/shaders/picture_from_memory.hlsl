// The displayed picture read from the GS memory copy at m x its size (m 1 or
// SCALE): output pixel (px, py) is sample (px mod m, r mod m) of GS pixel
// (x + px / m, y + r / m), r being py, or py / 2 in a field whose lines are
// each shown twice. PSMCT24 reads as PSMCT32, 16-bit colours widen, and
// alpha is always 255.
struct PictureConstants {
  uint fbp;  // blocks
  uint fbw;
  uint psm;
  uint dbx;
  uint dby;
  uint width;   // output pixels
  uint height;
  uint field;
  uint scale;   // m
};

static const uint PICTURE_ALPHA = 0xFF000000u;

uint pictureFromMemory(PictureConstants k, uint px, uint py) {
  uint r = py;
  if (k.field != 0u) r = py / 2u;
  gLayer = (r % k.scale) * k.scale + px % k.scale;
  uint psm = k.psm;
  if (psm == PSMCT24) psm = PSMCT32;
  uint value = readPixel(psm, k.fbp, k.fbw, k.dbx + px / k.scale, k.dby + r / k.scale);
  gLayer = 0u;
  if (psm == PSMCT16 || psm == PSMCT16S) value = from16(value);
  return value | PICTURE_ALPHA;
}
