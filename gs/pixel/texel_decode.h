#pragma once
// What a texel's bits mean: 24- and 16-bit texels take their alpha from TEXA
// (TA0, TA1, AEM), indexed texels their whole colour from the CLUT. A texel
// colour has R in bits 0-7, G 8-15, B 16-23 and A 24-31, as a PSMCT32 pixel.
#include "common/types.h"
#include "gs/pixel/colour16.h"

// A PSMCT24 texel (the low 24 bits of w) with alpha TA0; with AEM, black is
// transparent.
inline u32 texaColour24(u32 w, u32 aem, u32 ta0) {
  const u32 rgb = w & kRgbBits;
  return aem && rgb == 0 ? 0 : rgb | ta0 << 24;
}

// A 5:5:5:1 colour h: each channel shifted up by 3, as from16 widens it; alpha
// TA1 with bit 15 set, else TA0, except that with AEM a colour of all zero
// bits is transparent. The CLUT's 16-bit colours are expanded by the same
// rule when they are loaded.
inline u32 texaColour16(u32 h, u32 aem, u32 ta0, u32 ta1) {
  const u32 rgb = from16(h) & kRgbBits;
  u32 alpha = ta0;
  if (h & kAlpha16Bit) {
    alpha = ta1;  // the colour's own alpha bit wins over AEM
  } else if (aem && h == 0) {
    alpha = 0;
  }
  return rgb | alpha << 24;
}

// CLUT entries of the indexed texels. 8-bit indices (PSMT8, PSMT8H in bits
// 24-31 of its word) take the entry directly; 4-bit ones (PSMT4, PSMT4HL in
// bits 24-27, PSMT4HH in bits 28-31) count from CSA x 16, so CSA 16-31 reach
// the same entries as CSA 0-15.
inline u32 clutIndex8h(u32 w) { return w >> 24; }
inline u32 clutIndex4(u32 n, u32 csa) { return (n + csa) & 0xFF; }
inline u32 clutIndex4hl(u32 w, u32 csa) { return clutIndex4((w >> 24) & 0xF, csa); }
inline u32 clutIndex4hh(u32 w, u32 csa) { return clutIndex4(w >> 28, csa); }
