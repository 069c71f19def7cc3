#pragma once
// The constant blocks of the transfer, palette and picture programs as the
// renderer writes them into the shared constant buffer: u32 fields in the
// order of the structs in gs/gpu/shaders (UploadConstants, CopyConstants,
// PaletteConstants, PictureConstants, SurfacePictureConstants).
#include "common/types.h"

struct DisplayArea;

struct GsGpuUploadBlock {
  u32 dbp, dbw, dpsm, dsax, dsay, rrw, bpp, count, first;
};

struct GsGpuCopyBlock {
  u32 sbp, sbw, spsm, ssax, ssay, dbp, dbw, dpsm, dsax, dsay, rrw, count, scatter, layer;
};

struct GsGpuPaletteBlock {
  u32 prev, slot, cbp, cpsm, csm, csa, t8, cbw, cou, cov, ta0, ta1, aem;
};

struct GsGpuPictureBlock {
  u32 fbp, fbw, psm, dbx, dby, width, height, field, scale;
};

struct GsGpuSurfacePictureBlock {
  u32 originX, originY, width, height, field, step, bits16;
};

// An upload of `count` pixels whose data starts at word `first` of the
// upload buffer.
GsGpuUploadBlock uploadBlock(u64 bitbltbuf, u64 trxpos, u64 trxreg, u32 count, u32 first);

// One pass of a local copy over one layer.
GsGpuCopyBlock copyBlock(u64 bitbltbuf, u64 trxpos, u64 trxreg, u32 count, bool scatter, u32 layer);

// A CLUT load from slot `prev` into `slot`.
GsGpuPaletteBlock paletteBlock(u32 prev, u32 slot, u32 cbp, u32 cpsm, bool csm2, u32 csa, bool t8, u64 texclut,
                               u64 texa);

// The displayed area read from GS memory at m x its size.
GsGpuPictureBlock pictureBlock(const DisplayArea& area, u32 m);

// The displayed area read from a surface at the render scale, at m x its size.
GsGpuSurfacePictureBlock surfacePictureBlock(const DisplayArea& area, u32 m, u32 scale);
