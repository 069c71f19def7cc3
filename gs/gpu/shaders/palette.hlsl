// A CLUT load into a palette slot: entry j starts as entry j of the previous
// slot. A 256-colour palette replaces every entry; a 16-colour one only the
// sixteen from csa x 16 on. The colours are read from layer 0 (the palette is
// GS data at 1x): CSM1 keeps 256 colours in 16 x 16 pixels whose order swaps
// bits 3 and 4 of the entry number, 16 colours in 8 x 2; CSM2 keeps them in
// one row from (cou x 16, cov) of a buffer cbw wide.
struct PaletteConstants {
  uint prev;  // the slot in force before the load
  uint slot;  // the slot loaded
  uint cbp;
  uint cpsm;  // PSMCT32, PSMCT16 or PSMCT16S
  uint csm;   // 0 CSM1, 1 CSM2
  uint csa;
  uint t8;    // 256 colours
  uint cbw;
  uint cou;
  uint cov;
  uint ta0;
  uint ta1;
  uint aem;
};

static const uint PALETTE_ENTRIES = 256u;
static const uint CSM2_COLUMN_UNIT = 16u;

uint csm1Position(uint index) { return (index & 0xE7u) | ((index & 8u) << 1) | ((index >> 1) & 8u); }

uint paletteEntry(PaletteConstants k, uint j, uint previous) {
  uint index = j;
  if (k.t8 == 0u) {
    index = (j - k.csa * 16u) & 0xFFu;
    if (index >= 16u) return previous;
  }
  uint x = index & 7u;
  uint y = index >> 3;
  uint bw = 1u;
  if (k.csm != 0u) {
    x = k.cou * CSM2_COLUMN_UNIT + index;
    y = k.cov;
    bw = k.cbw;
  } else if (k.t8 != 0u) {
    uint at = csm1Position(index);
    x = at & 15u;
    y = at >> 4;
  }
  gLayer = 0u;
  uint colour = readPixel(k.cpsm, k.cbp, bw, x, y);
  if (k.cpsm == PSMCT32) return colour;
  // A 16-bit colour takes TA1 with bit 15 set, else TA0, or 0 for black
  // with AEM.
  uint alpha = k.ta0;
  if ((colour & 0x8000u) != 0u) {
    alpha = k.ta1;
  } else if (k.aem != 0u && (colour & 0x7FFFu) == 0u) {
    alpha = 0u;
  }
  return (from16(colour) & 0xFFFFFFu) | (alpha << 24);
}
