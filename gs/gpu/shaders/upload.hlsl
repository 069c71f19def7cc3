// Host-to-local transfer: pixel i of an upload takes bpp bits of the data
// from bit i x bpp on (the data is a bit stream, least significant bit first)
// and is written at column i mod rrw, row i / rrw of the destination
// rectangle, wrapping at 2,048, in every layer: the host's pixels have no
// finer detail than one GS pixel.
struct UploadConstants {
  uint dbp;
  uint dbw;
  uint dpsm;
  uint dsax;
  uint dsay;
  uint rrw;
  uint bpp;    // bits per transferred pixel
  uint count;  // pixels the data holds whole
  uint first;  // the data's first word in the upload buffer
};

static const uint TRANSFER_COORD_MASK = 2047u;

// The data word that holds the pixel's first bit; the pixel may also take
// bits of the word after it.
uint uploadWord(UploadConstants k, uint i) { return k.first + (i * k.bpp) / 32u; }

void uploadPixel(UploadConstants k, uint i, uint low, uint high) {
  uint shift = (i * k.bpp) & 31u;
  uint value = low >> shift;
  if (shift != 0u && shift + k.bpp > 32u) value = value | (high << (32u - shift));
  if (k.bpp < 32u) value = value & ((1u << k.bpp) - 1u);
  uint x = (k.dsax + i % k.rrw) & TRANSFER_COORD_MASK;
  uint y = (k.dsay + i / k.rrw) & TRANSFER_COORD_MASK;
  for (uint layer = 0u; layer < LAYERS; layer++) {
    gLayer = layer;
    writePixel(k.dpsm, k.dbp, k.dbw, x, y, value);
  }
  gLayer = 0u;
}
