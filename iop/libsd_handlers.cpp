#include "iop/libsd_handlers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"

namespace {

constexpr const char* kLibrary = "libsd";

// Batch command types.
enum BatchType : u32 {
  kBatchSetParam = 1,
  kBatchSetSwitch = 2,
  kBatchSetAddr = 3,
  kBatchSetCoreAttr = 4,
  kBatchWriteIop = 5,
  kBatchGetParam = 16,
  kBatchGetSwitch = 18,
  kBatchGetAddr = 19,
  kBatchGetCoreAttr = 20,
};
// A batch record: type in the low half of its first word, entry code in the
// high half, then the value.
constexpr u32 kBatchRecordSize = 8;
constexpr u32 kResultSize = 4;
constexpr u32 kEntryVoiceClear = 0xFFC1;  // an entry code without its voice bits

// Note to pitch: the centre note plays at one source sample per output
// sample; fine tunes count 128ths of a semitone.
constexpr double kPitchCentre = Spu2::kPitchOne;
constexpr double kFineSteps = 128;
constexpr double kSemitones = 12;

// The effect attributes: a 12-byte block whose word at +4 is the mode and
// whose word at +8 holds the depths, left in the low half, right in the high.
constexpr u32 kEffectBlockSize = 12;
constexpr u32 kEffectMode = 4;
constexpr u32 kEffectDepths = 8;

u32 wordAt(const u8* bytes, u32 offset) {
  u32 value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

u32& reg(IopKernel& iop, int index) { return iop.regs.gpr[static_cast<size_t>(index)]; }

// a0 & 1 the core, a1 the block. A block outside IOP memory reads as zeros:
// the reverb goes off with both depths 0.
void setEffectAttributes(IopKernel& iop) {
  IopRegs& r = iop.regs;
  u32 mode = 0, depths = 0;
  if (const u8* block = iop.hostBlock(r.gpr[IopRegs::kA1], kEffectBlockSize)) {
    mode = wordAt(block, kEffectMode);
    depths = wordAt(block, kEffectDepths);
  }
  iop.spu2.setReverbMode(static_cast<int>(r.gpr[IopRegs::kA0] & 1), mode, static_cast<s16>(depths),
                         static_cast<s16>(depths >> 16));
  r.gpr[IopRegs::kV0] = 0;
}

// a0 centre note, a1 its fine tune, a2 the note, a3 its signed fine tune.
u32 noteToPitch(u32 centreNote, u32 centreFine, u32 note, u32 fine) {
  const double semitones = (static_cast<double>(note & 0xFFFF) - static_cast<double>(centreNote & 0xFFFF)) +
                           (static_cast<double>(static_cast<s16>(fine)) - static_cast<double>(centreFine & 0xFFFF)) /
                               kFineSteps;
  const double pitch = std::clamp(kPitchCentre * std::exp2(semitones / kSemitones), 0.0, double{Spu2::kPitchMax});
  return static_cast<u32>(pitch);
}

// Runs the records at a0 (a2 of them), their results to a1 when it is not 0.
// A fault stops the IOP; the batch ends there.
u32 runBatch(IopKernel& iop, u32 records, u32 results, u32 count) {
  u32 done = 0;
  for (; done < count && iop.error.empty(); ++done) {
    const u32 head = iop.read32(records + kBatchRecordSize * done);
    const u32 value = iop.read32(records + kBatchRecordSize * done + 4);
    const u32 result = iop.sdBatchEntry(head & 0xFFFF, head >> 16, value);
    if (results != 0) iop.write32(results + kResultSize * done, result);
  }
  return done;
}

// As runBatch, the voice-register commands run once for every voice of the
// mask; every run gives a result. Its v0 is the number of results.
u32 runBatchOverVoices(IopKernel& iop, u32 records, u32 results, u32 count, u32 voices) {
  u32 n = 0;
  auto run = [&](u32 type, u32 entry, u32 value) {
    const u32 result = iop.sdBatchEntry(type, entry, value);
    if (results != 0) iop.write32(results + kResultSize * n, result);
    ++n;
  };
  for (u32 i = 0; i < count && iop.error.empty(); ++i) {
    const u32 head = iop.read32(records + kBatchRecordSize * i);
    const u32 value = iop.read32(records + kBatchRecordSize * i + 4);
    const u32 type = head & 0xFFFF, entry = head >> 16;
    const bool perVoice =
        type == kBatchSetParam || type == kBatchSetAddr || type == kBatchGetParam || type == kBatchGetAddr;
    if (!perVoice) {
      run(type, entry, value);
      continue;
    }
    for (u32 v = 0; v < Spu2::kVoiceCount && iop.error.empty(); ++v) {
      if ((voices >> v & 1) != 0) run(type, (entry & kEntryVoiceClear) | v << 1, value);
    }
  }
  return n;
}

}  // namespace

u32 IopKernel::sdBatchEntry(u32 type, u32 entry, u32 value) {
  switch (type) {
    case kBatchSetParam: spu2.setParam(entry, value); return 0;
    case kBatchSetSwitch: spu2.setSwitch(entry, value); return 0;
    case kBatchSetAddr: spu2.setAddr(entry, value); return 0;
    case kBatchSetCoreAttr: spu2.setCoreAttr(entry, static_cast<s32>(value)); return 0;
    case kBatchWriteIop: write32(entry, value); return 0;
    case kBatchGetParam: return spu2.getParam(entry);
    case kBatchGetSwitch: return spu2.getSwitch(entry);
    case kBatchGetAddr: return spu2.getAddr(entry);
    case kBatchGetCoreAttr: return static_cast<u32>(spu2.getCoreAttr(entry));
    default: return 0;  // other commands do nothing
  }
}

namespace {

void setV0(IopKernel& iop, u32 value) { reg(iop, IopRegs::kV0) = value; }
u32 a(IopKernel& iop, int n) { return reg(iop, IopRegs::kA0 + n); }

// Every export this program answers, in the order they are registered.
struct LibsdExport {
  s32 number;
  void (*run)(IopKernel&);
};
constexpr LibsdExport kExports[] = {
    {2, [](IopKernel& k) { setV0(k, 0); }},
    {4, [](IopKernel& k) { k.spu2.reset(), setV0(k, 0); }},
    {5, [](IopKernel& k) { k.spu2.setParam(a(k, 0), a(k, 1)), setV0(k, 0); }},
    {6, [](IopKernel& k) { setV0(k, k.spu2.getParam(a(k, 0))); }},
    {7, [](IopKernel& k) { k.spu2.setSwitch(a(k, 0), a(k, 1)), setV0(k, 0); }},
    {8, [](IopKernel& k) { setV0(k, k.spu2.getSwitch(a(k, 0))); }},
    {9, [](IopKernel& k) { k.spu2.setAddr(a(k, 0), a(k, 1)), setV0(k, 0); }},
    {10, [](IopKernel& k) { setV0(k, k.spu2.getAddr(a(k, 0))); }},
    {11, [](IopKernel& k) { k.spu2.setCoreAttr(a(k, 0), static_cast<s32>(a(k, 1))), setV0(k, 0); }},
    {12, [](IopKernel& k) { setV0(k, static_cast<u32>(k.spu2.getCoreAttr(a(k, 0)))); }},
    {13, [](IopKernel& k) { setV0(k, noteToPitch(a(k, 0), a(k, 1), a(k, 2), a(k, 3))); }},
    {15, [](IopKernel& k) { setV0(k, runBatch(k, a(k, 0), a(k, 1), a(k, 2))); }},
    {16, [](IopKernel& k) { setV0(k, runBatchOverVoices(k, a(k, 0), a(k, 1), a(k, 2), a(k, 3))); }},
    {17, libsd::voiceTransfer},
    {18, libsd::blockTransfer},
    {19, libsd::voiceTransferStatus},
    {20, libsd::blockTransferStatus},
    {21, libsd::setTransferCallback},
    {26, libsd::setTransferHandler},
    {22, libsd::setIrqCallback},
    {27, libsd::setIrqHandler},
    {23, setEffectAttributes},
    {30, libsd::stopBlockTransfer},
};

}  // namespace

void addLibsdHandlers(IopKernel& iop) {
  for (const LibsdExport& e : kExports) iop.addHle(kLibrary, e.number, [&iop, run = e.run] { run(iop); });
}
