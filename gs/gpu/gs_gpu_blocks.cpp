/*
 * Builds the constant blocks of the transfer, palette and picture programs. It decodes the GS
 * register words through BitBltBuf, TrxPos, TrxReg, TexClut and Texa and places the fields in each
 * block's order. Booleans become the words 1 or 0.
 */
#include "gs/gpu/gs_gpu_blocks.h"

#include "gs/gs_display.h"
#include "gs/gs_psm.h"
#include "gs/gs_registers.h"

GsGpuUploadBlock uploadBlock(u64 bitbltbuf, u64 trxpos, u64 trxreg, u32 count, u32 first) {
  const BitBltBuf buf{bitbltbuf};
  const TrxPos pos{trxpos};
  const TrxReg reg{trxreg};
  // Bits per pixel come from the destination format, the same format the upload writes.
  return {buf.dbp(), buf.dbw(), buf.dpsm(), pos.dsax(), pos.dsay(), reg.rrw(),
          static_cast<u32>(bitsPerPixel(buf.dpsm())), count, first};
}

GsGpuCopyBlock copyBlock(u64 bitbltbuf, u64 trxpos, u64 trxreg, u32 count, bool scatter, u32 layer) {
  const BitBltBuf buf{bitbltbuf};
  const TrxPos pos{trxpos};
  const TrxReg reg{trxreg};
  return {buf.sbp(),  buf.sbw(),  buf.spsm(), pos.ssax(), pos.ssay(), buf.dbp(),        buf.dbw(),
          buf.dpsm(), pos.dsax(), pos.dsay(), reg.rrw(),  count,      scatter ? 1u : 0u, layer};
}

GsGpuPaletteBlock paletteBlock(u32 prev, u32 slot, u32 cbp, u32 cpsm, bool csm2, u32 csa, bool t8, u64 texclut,
                               u64 texa) {
  const TexClut clut{texclut};
  const Texa alpha{texa};
  return {prev,      slot,       cbp,         cpsm,        csm2 ? 1u : 0u, csa,        t8 ? 1u : 0u,
          clut.cbw(), clut.cou(), clut.cov(), alpha.ta0(), alpha.ta1(),    alpha.aem()};
}

GsGpuPictureBlock pictureBlock(const DisplayArea& area, u32 m) {
  // Only the size is multiplied by m; the origin stays in GS pixels. With m=2, a 640x448 area
  // gives 1280x896.
  return {area.base, area.fbw,         area.psm,  area.dbx, area.dby, m * area.width, m * area.height,
          area.lineDouble ? 1u : 0u, m};
}

GsGpuSurfacePictureBlock surfacePictureBlock(const DisplayArea& area, u32 m, u32 scale) {
  // Only CT16 and CT16S count as 16-bit here.
  const bool bits16 = area.psm == kPsmCt16 || area.psm == kPsmCt16s;
  // The origin is scaled by the render scale, and the step is the integer quotient scale / m.
  // Scale 4 with m=2 gives step 2; scale 3 with m=2 gives step 1.
  return {scale * area.dbx,  scale * area.dby,          m * area.width, m * area.height,
          area.lineDouble ? 1u : 0u, scale / m, bits16 ? 1u : 0u};
}
