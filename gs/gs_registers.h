#pragma once
// GS general registers read by transfers and CLUT loads. Each is a 64-bit value
// stored whole as written, with named accessors for its fields.
#include "common/types.h"

constexpr u32 gsField(u64 bits, unsigned lowBit, unsigned width) {
  return static_cast<u32>((bits >> lowBit) & ((u64{1} << width) - 1));
}

// BITBLTBUF (0x50): source and destination buffers of a transfer.
struct BitBltBuf {
  u64 bits = 0;
  u16 sbp() const { return static_cast<u16>(gsField(bits, 0, 14)); }   // source base, blocks
  u16 sbw() const { return static_cast<u16>(gsField(bits, 16, 6)); }   // source width, 64 pixels
  u32 spsm() const { return gsField(bits, 24, 6); }                    // source storage mode
  u16 dbp() const { return static_cast<u16>(gsField(bits, 32, 14)); }  // destination base, blocks
  u16 dbw() const { return static_cast<u16>(gsField(bits, 48, 6)); }   // destination width, 64 pixels
  u32 dpsm() const { return gsField(bits, 56, 6); }                    // destination storage mode
};

// TRXPOS (0x51): top-left pixels of the source and destination rectangles.
struct TrxPos {
  u64 bits = 0;
  u32 ssax() const { return gsField(bits, 0, 11); }
  u32 ssay() const { return gsField(bits, 16, 11); }
  u32 dsax() const { return gsField(bits, 32, 11); }
  u32 dsay() const { return gsField(bits, 48, 11); }
};

// TRXREG (0x52): size of the transferred rectangle in pixels.
struct TrxReg {
  u64 bits = 0;
  u32 rrw() const { return gsField(bits, 0, 12); }
  u32 rrh() const { return gsField(bits, 32, 12); }
};

// TRXDIR (0x53): writing it starts a transfer in direction XDIR.
struct TrxDir {
  u64 bits = 0;
  static constexpr u32 kHostToLocal = 0;
  static constexpr u32 kLocalToHost = 1;
  static constexpr u32 kLocalToLocal = 2;
  static constexpr u32 kNone = 3;
  u32 xdir() const { return gsField(bits, 0, 2); }
};

// TEX0_1/TEX0_2 (0x06, 0x07): texture buffer and CLUT of a drawing context.
struct Tex0 {
  u64 bits = 0;
  u16 tbp0() const { return static_cast<u16>(gsField(bits, 0, 14)); }
  u16 tbw() const { return static_cast<u16>(gsField(bits, 14, 6)); }
  u32 psm() const { return gsField(bits, 20, 6); }
  u32 tw() const { return gsField(bits, 26, 4); }   // width log 2
  u32 th() const { return gsField(bits, 30, 4); }   // height log 2
  u32 tcc() const { return gsField(bits, 34, 1); }  // the texture's alpha is used
  u32 tfx() const { return gsField(bits, 35, 2); }  // texture function
  u16 cbp() const { return static_cast<u16>(gsField(bits, 37, 14)); }  // CLUT base, blocks
  u32 cpsm() const { return gsField(bits, 51, 4); }  // CLUT storage mode
  u32 csm() const { return gsField(bits, 55, 1); }   // 0 CSM1, 1 CSM2
  u32 csa() const { return gsField(bits, 56, 5); }   // entry offset of a 16-colour CLUT / 16
  u32 cld() const { return gsField(bits, 61, 3); }   // CLUT load control
};

// TEXCLUT (0x1C): where a CSM2 CLUT lies.
struct TexClut {
  u64 bits = 0;
  u16 cbw() const { return static_cast<u16>(gsField(bits, 0, 6)); }  // width, 64 pixels
  u32 cou() const { return gsField(bits, 6, 6); }    // x / 16
  u32 cov() const { return gsField(bits, 12, 10); }  // y
};

// TEXA (0x3B): alpha given to colours without 8 bits of their own.
struct Texa {
  u64 bits = 0;
  u32 ta0() const { return gsField(bits, 0, 8); }   // alpha of a 16-bit colour with bit 15 clear
  u32 aem() const { return gsField(bits, 15, 1); }  // black with bit 15 clear is transparent
  u32 ta1() const { return gsField(bits, 32, 8); }  // alpha of a 16-bit colour with bit 15 set
};
