// Local-to-local transfer of one layer in two passes: every source pixel is
// gathered into the copy buffer before any destination pixel is scattered,
// so that overlapping rectangles copy as from a snapshot. Pixel i lies at
// column i mod rrw, row i / rrw of each rectangle, wrapping at 2,048.
struct CopyConstants {
  uint sbp;
  uint sbw;
  uint spsm;
  uint ssax;
  uint ssay;
  uint dbp;
  uint dbw;
  uint dpsm;
  uint dsax;
  uint dsay;
  uint rrw;
  uint count;
  uint scatter;  // 0 gather, 1 scatter
  uint layer;
};

static const uint COPY_COORD_MASK = 2047u;

// An undefined source mode reads 0.
uint copyGather(CopyConstants k, uint i) {
  gLayer = k.layer;
  uint value = readPixel(k.spsm, k.sbp, k.sbw, (k.ssax + i % k.rrw) & COPY_COORD_MASK,
                         (k.ssay + i / k.rrw) & COPY_COORD_MASK);
  gLayer = 0u;
  return value;
}

// An undefined destination mode takes nothing.
void copyScatter(CopyConstants k, uint i, uint value) {
  gLayer = k.layer;
  writePixel(k.dpsm, k.dbp, k.dbw, (k.dsax + i % k.rrw) & COPY_COORD_MASK, (k.dsay + i / k.rrw) & COPY_COORD_MASK,
             value);
  gLayer = 0u;
}
