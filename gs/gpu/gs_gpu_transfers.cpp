// Host-to-local uploads, local copies and palette loads on the graphics
// card: what each tells the page bookkeeping (GsGpuPageBook), the records of
// recent uploads on which the palette keys lean, and the programs'
// dispatches.
#include <algorithm>
#include <cstring>

#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_psm.h"
#include "gs/gs_registers.h"

namespace {

constexpr u32 kMaxCopyPixels = GsGpu::Impl::kCopyWords;
constexpr u32 kCsm1FullSide = 16;  // CSM1: 256 colours as 16 x 16 pixels
constexpr u32 kCsm1HalfWidth = 8;  // CSM1: 16 colours as 8 x 2 pixels
constexpr u32 kCsm1HalfHeight = 2;
constexpr u32 kCsm2ColumnUnit = 16;  // TEXCLUT.COU counts 16 pixels
constexpr u32 kCsm2RowPixels = 256;  // the pages of a CSM2 palette: a whole row of 256 colours
constexpr u64 kTexclutBits = (u64{1} << 22) - 1;

}  // namespace

void GsGpu::Impl::runTransfer(GsGpuProgram id, GpuId data, GpuId copyView, u64 count) {
  const GsGpuTransferGroups groups = GsGpuTransferGroups::of(count);
  if (groups.empty()) return;
  const GpuId resources[] = {data, swizzle.shaderResource};
  const GpuId unordered[] = {gsMemory.unordered, copyView};
  device->bindProgram(GpuStage::kCompute, program(id));
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, unordered);
  device->bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device->dispatch(groups.x, groups.y, 1);
}

void GsGpu::Impl::upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words) {
  const BitBltBuf buf{bitbltbuf};
  const TrxPos pos{trxpos};
  const TrxReg reg{trxreg};
  const u32 rrw = reg.rrw(), rrh = reg.rrh();
  if (rrw == 0 || rrh == 0 || words.empty()) return;
  const u32 bpp = static_cast<u32>(bitsPerPixel(buf.dpsm()));
  const u64 count = uploadPixelCount(words.size(), bpp, rrw, rrh);

  // The data goes first: when it cannot be stored, nothing else changes
  // either (no page claimed as written, no record of data never stored).
  uploadData.assign(words.begin(), words.end());
  uploadData.push_back(0);  // the last pixel may read the word after it
  u64 offset = 0;
  if (!uploads.append(*device, noOverwriteOnShaderResource, uploadData.data(), uploadData.size() * sizeof(u64),
                      kGpuBindShaderResource, kGpuMiscRaw, 0, offset))
    return;

  const GsGpuArea area{buf.dbp(), buf.dbw(), buf.dpsm(), pos.dsax(), pos.dsay(), rrw, rrh};
  // Only rows the data fills whole are written whole: an upload cut short by
  // the next TRXDIR leaves the newer copies of the rows it never reached.
  GsGpuArea wholeRows = area;
  wholeRows.h = static_cast<u32>(count / rrw);
  pageBook->uploadStarts(area, wholeRows);
  pageBook->uploaded(area);
  const GsGpuRect rect{pos.dsax(), pos.dsay(), pos.dsax() + rrw - 1, pos.dsay() + rrh - 1};
  uploadRecords.remember(buf.dbp(),
                         {buf.dbw(), buf.dpsm(), rect, uploadContentHash(words), pageBook->versionSum(area)});

  const GsGpuUploadBlock block =
      uploadBlock(bitbltbuf, trxpos, trxreg, static_cast<u32>(count), static_cast<u32>(offset / 4));
  writeConstants(&block, sizeof block);
  timeCategory(GpuTimeCategory::kUploads);
  runTransfer(GsGpuProgram::kUpload, uploads.view(), kNoGpuObject, count);
  timeCategory(GpuTimeCategory::kWaiting);
}

void GsGpu::Impl::copyLocal(u64 bitbltbuf, u64 trxpos, u64 trxreg) {
  const BitBltBuf buf{bitbltbuf};
  const TrxPos pos{trxpos};
  const TrxReg reg{trxreg};
  const u32 rrw = reg.rrw(), rrh = reg.rrh();
  if (rrw == 0 || rrh == 0) return;
  const GsGpuArea destination{buf.dbp(), buf.dbw(), buf.dpsm(), pos.dsax(), pos.dsay(), rrw, rrh};
  pageBook->copyStarts({buf.sbp(), buf.sbw(), buf.spsm(), pos.ssax(), pos.ssay(), rrw, rrh}, destination);
  pageBook->copied(destination);

  const u32 count = std::min(rrw * rrh, kMaxCopyPixels);
  timeCategory(GpuTimeCategory::kCopies);
  for (u32 layer = 0; layer < static_cast<u32>(scale * scale); ++layer) {
    // Every source pixel of the layer is gathered before any is scattered.
    for (bool scatter : {false, true}) {
      const GsGpuCopyBlock block = copyBlock(bitbltbuf, trxpos, trxreg, count, scatter, layer);
      writeConstants(&block, sizeof block);
      runTransfer(GsGpuProgram::kLocalCopy, kNoGpuObject, copy.unordered, count);
    }
  }
  timeCategory(GpuTimeCategory::kWaiting);
}

u32 GsGpu::Impl::loadClut(u32 previousSlot, u32 cbp, u32 cpsm, bool csm2, u32 csa, bool t8, u64 texclut, u64 texa) {
  // A slot this renderer never handed out holds no colours, as slot 0: the
  // palette program reads the previous slot's entries.
  if (previousSlot >= kPaletteSlots) previousSlot = 0;
  const TexClut clut{texclut};
  const Texa alpha{texa};
  const u32 width = csm2 ? clut.cbw() : 1;
  GsGpuArea source{cbp, width, cpsm, 0, 0, t8 ? kCsm1FullSide : kCsm1HalfWidth, t8 ? kCsm1FullSide : kCsm1HalfHeight};
  GsGpuArea clutPages = source;
  if (csm2) {
    source = {cbp, width, cpsm, clut.cou() * kCsm2ColumnUnit, clut.cov(), t8 ? 256u : 16u, 1};
    clutPages = source;
    clutPages.w = kCsm2RowPixels;  // the pages of the whole row
  }

  GsGpuPaletteKey key;
  if (!t8) {
    key.previousSlot = previousSlot;
    key.previousVersion = palettes.version(previousSlot);
  }
  key.cbp = cbp;
  key.cpsm = cpsm;
  key.csm = csm2 ? 1 : 0;
  key.csa = csa;
  key.t8 = t8 ? 1 : 0;
  key.texclut = csm2 ? static_cast<u32>(texclut & kTexclutBits) : 0;
  key.texa = alpha.aem() << 16 | alpha.ta1() << 8 | alpha.ta0();
  // Data uploaded again unchanged is known by its content, so that its
  // palette keeps its slot; anything else by the versions of its blocks.
  const GsGpuUploadRecord* record = uploadRecords.find(cbp);
  const GsGpuRect wanted{source.x, source.y, source.x + source.w - 1, source.y + source.h - 1};
  if (record != nullptr && record->dbw == width && record->dpsm == cpsm && record->rect.contains(wanted) &&
      pageBook->versionSum(recordArea(cbp, *record)) == record->versionSum) {
    key.version = record->contentHash;
    key.found = true;
  } else {
    key.version = pageBook->versionSum(source);
  }

  const GsGpuPalettes::Choice choice = palettes.choose(key);
  if (!choice.load) return choice.slot;
  pageBook->reads(clutPages);
  const GsGpuPaletteBlock block = paletteBlock(previousSlot, choice.slot, cbp, cpsm, csm2, csa, t8, texclut, texa);
  writeConstants(&block, sizeof block);
  timeCategory(GpuTimeCategory::kPalettes);
  const GpuId resources[] = {kNoGpuObject, swizzle.shaderResource};
  const GpuId unordered[] = {gsMemory.unordered, cluts.unordered};
  device->bindProgram(GpuStage::kCompute, program(GsGpuProgram::kPalette));
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, unordered);
  device->bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device->dispatch(1, 1, 1);
  timeCategory(GpuTimeCategory::kWaiting);
  return choice.slot;
}

// The rectangle a recorded upload wrote.
GsGpuArea GsGpu::Impl::recordArea(u32 dbp, const GsGpuUploadRecord& record) {
  return {dbp, record.dbw, record.dpsm, record.rect.x0, record.rect.y0, record.rect.x1 - record.rect.x0 + 1,
          record.rect.y1 - record.rect.y0 + 1};
}

void GsGpu::upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words) {
  impl_->upload(bitbltbuf, trxpos, trxreg, words);
}

void GsGpu::localCopy(u64 bitbltbuf, u64 trxpos, u64 trxreg) { impl_->copyLocal(bitbltbuf, trxpos, trxreg); }

u32 GsGpu::loadClut(u32 previousSlot, u32 cbp, u32 clutPsm, bool csm2, u32 csa, bool full, u64 texclut, u64 texa) {
  return impl_->loadClut(previousSlot, cbp, clutPsm, csm2, csa, full, texclut, texa);
}
