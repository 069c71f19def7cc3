/*
 * Builds the PrimState record that the shader programs read from a kicked primitive's GsDrawState.
 * A table pairs each u8 feature field with its shader bit, and those bits are ORed into flags. The
 * four blend selectors are packed into one word. Every other field is copied one to one, and
 * clutSerial becomes the palette slot.
 */
#include "gs/gpu/gpu_prim.h"

namespace {

// Each feature bit with the field that sets it.
struct FlagField {
  u8 GsDrawState::*field;
  u32 bit;
};

// Any nonzero field sets its bit, so a value of 2 counts the same as 1. A new feature needs only a
// row here and a field in both structs.
constexpr FlagField kFlagFields[] = {
    {&GsDrawState::fb16, shader::F_FB16},   {&GsDrawState::fb24, shader::F_FB24},
    {&GsDrawState::ztest, shader::F_ZTEST}, {&GsDrawState::zwrite, shader::F_ZWRITE},
    {&GsDrawState::ate, shader::F_ATE},     {&GsDrawState::date, shader::F_DATE},
    {&GsDrawState::datm, shader::F_DATM},   {&GsDrawState::blend, shader::F_BLEND},
    {&GsDrawState::pabe, shader::F_PABE},   {&GsDrawState::fba, shader::F_FBA},
    {&GsDrawState::colclamp, shader::F_COLCLAMP}, {&GsDrawState::tme, shader::F_TME},
    {&GsDrawState::fst, shader::F_FST},     {&GsDrawState::tcc, shader::F_TCC},
    {&GsDrawState::aem, shader::F_AEM},     {&GsDrawState::fge, shader::F_FGE},
    {&GsDrawState::linear, shader::F_LINEAR},
};

constexpr u32 kSelectorMask = 3;  // each blend selector is 2 bits

}  // namespace

PrimState primStateOf(const GsDrawState& d) {
  PrimState s{};
  for (const FlagField& f : kFlagFields)
    if (d.*f.field != 0) s.flags |= f.bit;
  s.fbp = d.fbp;
  s.fbw = d.fbw;
  s.fpsm = d.fpsm;
  s.fbmsk = d.fbmsk;
  s.zbp = d.zbp;
  s.zpsm = d.zpsm;
  s.zmax = d.zmax;
  s.ztst = d.ztst;
  s.atst = d.atst;
  s.afail = d.afail;
  s.aref = d.aref;
  // Each selector is masked to 2 bits so that it cannot spill into its neighbour. For example,
  // A=1, B=2, C=0, D=3 packs as 1 | 8 | 0 | 192 = 201.
  s.blendSel = (d.blendA & kSelectorMask) | (d.blendB & kSelectorMask) << 2 | (d.blendC & kSelectorMask) << 4 |
               (d.blendD & kSelectorMask) << 6;
  s.fix = d.fix;
  s.tbp = d.tbp;
  s.tbw = d.tbw;
  s.tpsm = d.tpsm;
  s.tfx = d.tfx;
  s.wms = d.wms;
  s.wmt = d.wmt;
  s.minu = d.minu;
  s.maxu = d.maxu;
  s.minv = d.minv;
  s.maxv = d.maxv;
  s.ta0 = d.ta0;
  s.ta1 = d.ta1;
  s.csa = d.csa;
  s.tw = d.tw;
  s.th = d.th;
  s.fogR = d.fogR;
  s.fogG = d.fogG;
  s.fogB = d.fogB;
  s.sx0 = d.sx0;
  s.sx1 = d.sx1;
  s.sy0 = d.sy0;
  s.sy1 = d.sy1;
  s.clutSlot = d.clutSerial;
  return s;
}
