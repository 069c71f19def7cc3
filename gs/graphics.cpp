/*
 * Answers the EE's register accesses for the IPU, DMAC, VIFs and GS registers, and carries
 * graphics work through two work threads: the emulation thread pushes records to the VU1 thread,
 * which runs VIF1 and forwards GIF, register, frame-end and UI-layer records to the GS thread in
 * order. Reads of state the threads change drain both threads first. Partial GS privileged
 * register writes are merged on the emulation thread and travel as whole registers. Each frame end
 * stores its GS events in a ring of four slots and publishes framesDone, which endFrame waits on
 * before turning those events into GS CSR bits and I_STAT.
 */
#include "gs/graphics.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ee/cpu_state.h"
#include "ee/memory.h"

namespace {

constexpr unsigned kVif1RegistersStart = 0x10003C00;
constexpr unsigned kVif1RegistersEnd = 0x10004000;
constexpr unsigned kVif1Stat = 0x10003C00;
constexpr unsigned kVif1Err = 0x10003C20;
constexpr unsigned kGsPrivilegedStart = 0x12000000;
constexpr unsigned kGsPrivilegedEnd = 0x12001000;
constexpr unsigned kSigLblId = 0x12001080;
constexpr unsigned kEeAddressMask = 0x0FFFFFFF;
// GS IMR masks an event at its GS CSR bit shifted up by this much.
constexpr unsigned kImrShift = 8;

bool isGsPrivileged(unsigned address) { return address >= kGsPrivilegedStart && address < kGsPrivilegedEnd; }
bool isVif1Register(unsigned address) { return address >= kVif1RegistersStart && address < kVif1RegistersEnd; }
// Slot from address bits 4 to 7: 0x12000010 gives 1, 0x120000F0 gives 15, and 0x12000100 gives 0
// again.
unsigned privilegedIndex(u64 address) { return static_cast<unsigned>(address >> 4) & 15; }

// The 64-bit GS registers answer accesses of 1 to 8 bytes at any byte of
// their doubleword.
constexpr unsigned kRegisterBytes = 8;
// Bit position of the addressed byte in its doubleword: address 0x12000003 gives 24.
unsigned byteShift(unsigned address) { return (address % kRegisterBytes) * 8; }
u64 storeBytes(u64 old, unsigned address, u64 value, unsigned size) {
  const unsigned shift = byteShift(address);
  // Sizes of 8 or more take the whole doubleword, which also keeps the shift below 64, a count C++
  // leaves undefined.
  const u64 lanes = size >= kRegisterBytes ? ~u64{0} : (u64{1} << (size * 8)) - 1;
  // Only the written bytes change: a 2-byte store at byte 3 masks 0xFFFF shifted by 24 and keeps
  // the other six bytes of old.
  return (old & ~(lanes << shift)) | ((value & lanes) << shift);
}

// GIFtag fields the XGKICK measure needs.
struct KickTag {
  // NLOOP is bits 0 to 14, EOP bit 15, FLG bits 58 and 59, and NREG bits 60 to 63, where 0 stands
  // for 16.
  u32 nloop;
  bool eop;
  u32 flg;
  u32 nreg;
  explicit KickTag(const u128& q)
      : nloop(static_cast<u32>(q.ud[0] & 0x7FFF)),
        eop(((q.ud[0] >> 15) & 1) != 0),
        flg(static_cast<u32>((q.ud[0] >> 58) & 3)),
        nreg(static_cast<u32>(q.ud[0] >> 60) == 0 ? 16 : static_cast<u32>(q.ud[0] >> 60)) {}
  // Data quadwords after the tag: PACKED one per register, REGLIST two
  // registers per quadword, IMAGE (and the fourth format) one per loop.
  u64 dataQuadwords() const {
    switch (flg) {
      case 0: return u64{nloop} * nreg;
      // REGLIST rounds up: NLOOP 3 with NREG 3 is 9 registers, so 5 quadwords.
      case 1: return (u64{nloop} * nreg + 1) / 2;
      default: return nloop;
    }
  }
};

}  // namespace

Graphics::VuRegisterFile::VuRegisterFile() {
  // Only the w lane of VF0 is set; the other lanes stay zero from vf{}.
  vf[0].f[3] = 1.0f;
  // The same reset values as the EE's VU0 registers: R holds 1.0.
  vi[CpuState::kViR] = CpuState::kOne;
}

// vu1Registers is declared before vu1 and the VUs before the VIFs, so each is built before it is
// handed on; the VIFs reuse the memories their VU was given.
Graphics::Graphics(Memory& mem, WorkThread::StartHook onStart)
    : dmac(mem),
      vu0({}, mem.vuMemory.data(), Memory::kVu0CodeSize, mem.vuMemory.data() + Memory::kVu0DataOffset,
          Memory::kVu0DataSize),
      vu1(vu1Registers.regs(), mem.vuMemory.data() + Memory::kVu1Offset, Memory::kVu1MemorySize,
          mem.vuMemory.data() + Memory::kVu1DataOffset, Memory::kVu1MemorySize),
      vif0(0, vu0.code_, vu0.codeSize_, vu0.data_, vu0.dataSize_, &vu0),
      vif1(1, vu1.code_, vu1.codeSize_, vu1.data_, vu1.dataSize_, &vu1),
      ipu(dmac),
      memory(mem),
      timers(&mem.timers),
      gsThread("graphics (GS)", false, [this](const WorkThread::Header& h, const u128* p) { runGsRecord(h, p); },
               nullptr, WorkThread::kQueueLimit, WorkThread::kBatchLimit, onStart),
      vu1Thread("graphics (VU1)", true, [this](const WorkThread::Header& h, const u128* p) { runVu1Record(h, p); },
                [this] { afterVu1Batch(); }, WorkThread::kQueueLimit, WorkThread::kBatchLimit, onStart) {
  // Micro code the EE writes with plain stores makes the decoded pairs stale.
  vu0.codeWrites_ = &mem.vu0CodeWrites;
  vu1.codeWrites_ = &mem.vu1CodeWrites;
  // These hooks are called by VU1's XGKICK, XTOP and XITOP, and by VIF1 DIRECT, all on the VU1
  // thread.
  vu1.xgkick_ = [this](u32 address) { xgkick(address); };
  vu1.top_ = [this] { return vif1Top(); };
  vu1.itop_ = [this] { return vif1Itop(); };
  vif1.direct = [this](const u128* data, u32 quadwords) { vif1Direct(data, quadwords); };
  // VIF0 transfers run VIF0 directly on the caller; VIF1 and GIF transfers become records queued
  // for the VU1 thread.
  dmac.sinks[dma::kVif0] = &vif0;
  dmac.sinks[dma::kVif1] = &vif1Sink;
  dmac.sinks[dma::kGif] = &gifSink;
  ipu.intraMatrix = mpeg::kDefaultIntraMatrix;
  ipu.nonIntraMatrix.fill(mpeg::kDefaultNonIntraWeight);
  dmac.devices[dma::kIpuFrom] = &ipu;
  dmac.devices[dma::kIpuTo] = &ipu;
  timers->onImrWrite = [this] { onGsImrWrite(); };
}

Graphics::~Graphics() {
  vu1Thread.flush();
  // The IMR hook is cleared before the threads stop. VU1 stops before GS, so the records VU1
  // forwards last still reach a running GS thread.
  timers->onImrWrite = nullptr;
  vu1Thread.stop();
  gsThread.stop();
}

bool Graphics::ioRead(unsigned address, u64& value) {
  // VIF1 STAT and ERR are read without waiting; the other VIF1 registers, the GS privileged
  // registers and SIGLBLID are state the graphics threads change, so the read drains both threads
  // first.
  if ((isVif1Register(address) && address != kVif1Stat && address != kVif1Err) || isGsPrivileged(address) ||
      address - kSigLblId < kRegisterBytes) {
    drain();
    // Unsigned subtraction: addresses below kSigLblId wrap to large values, so this holds only for
    // the eight bytes from kSigLblId on.
    if (address - kSigLblId < kRegisterBytes) {
      value = gs.sigLblId >> byteShift(address);
      return true;
    }
  }
  // The IPU first: a decoder loop reads IPU_CMD for every code.
  if (ipu.readRegister(address, value) || dmac.readRegister(address, value)) return true;
  if (vif0.readRegister(address, value) || vif1.readRegister(address, value)) return true;
  if (isGsPrivileged(address)) {
    // Answered from the GS thread's copy, current after the drain, not from privilegedWritten.
    value = gs.privileged[privilegedIndex(address)] >> byteShift(address);
    return true;
  }
  return ipu.readRegister(address, value);
}

bool Graphics::ioWrite(unsigned address, u64 value, unsigned size) {
  if (isGsPrivileged(address)) {
    // Merging here and queueing the whole doubleword keeps privileged writes in order with the GIF
    // data queued before them, with no drain.
    u64& reg = privilegedWritten[privilegedIndex(address)];
    reg = storeBytes(reg, address, value, size);
    // The queued address is doubleword-aligned: a write to 0x12000004 queues 0x12000000.
    vu1Thread.push(kGsRegister, reg, nullptr, 0, address - address % kRegisterBytes);
    return true;
  }
  const bool sigLblId = address - kSigLblId < kRegisterBytes;
  if (isVif1Register(address) || sigLblId) {
    drain();
    if (sigLblId) {
      gs.sigLblId = storeBytes(gs.sigLblId, address, value, size);
      return true;
    }
  }
  // The first device that claims the address takes the write; false when none does.
  return ipu.writeRegister(address, value) || dmac.writeRegister(address, value) ||
         vif0.writeRegister(address, value) || vif1.writeRegister(address, value);
}

void Graphics::drain() {
  vu1Thread.flush();
  // VU1 is waited on first because it keeps pushing records to the GS thread until it is idle.
  bool waited = vu1Thread.waitIdle();
  // The VU1 thread hands its output over before it finishes a batch, so the
  // GS thread now holds everything.
  waited = gsThread.waitIdle() || waited;
  // Counted once per drain when either waitIdle call returned true.
  if (waited) ++waitCount;
}

void Graphics::sync() {
  vu1Thread.flush();
  const u64 bothMasked = (Gs::kEventSignal | Gs::kEventFinish) << kImrShift;
  // With both events masked no interrupt can follow, so the batch goes out without a wait and the
  // events stay in gs.events until a later drain.
  if ((timers->gsImr & bothMasked) == bothMasked) return;
  drain();
  raiseGsInterrupts();
}

void Graphics::raiseGsInterrupts() {
  // Events since the last frame end plus every unclaimed frame slot are gathered and cleared, so
  // each event is raised once.
  u64 events = gs.events;
  gs.events = 0;
  for (u64& slot : frameEvents) {
    events |= slot;
    slot = 0;
  }
  raise(events);
}

void Graphics::raise(u64 events) {
  // For each of SIGNAL and FINISH, GS CSR always gets the bit, but the GS cause of I_STAT only
  // when the IMR bit 8 places higher is clear.
  for (const u64 bit : {Gs::kEventSignal, Gs::kEventFinish}) {
    if ((events & bit) == 0) continue;
    timers->gsCsr |= bit;
    if ((timers->gsImr & (bit << kImrShift)) == 0) timers->iStat |= 1u << intc::kGs;
  }
}

bool Graphics::useGpu(void* window, int scale, std::string& reason) {
  // Nothing may be in flight while the renderer changes.
  drain();
  return gs.useGpu(window, scale, reason);
}

void Graphics::onGsImrWrite() {
  drain();
  raiseGsInterrupts();
}

void Graphics::endFrame(bool show) {
  vu1Thread.push(kFrameEnd, show ? 1 : 0, nullptr, 0);
  sync();
  // n counts the frame ends queued before this one; the first call has no earlier frame to wait
  // for.
  const u64 n = framesQueued++;
  if (n == 0) return;
  // Waiting until the GS thread has handled frame end n keeps the emulation at most one frame
  // ahead; on the second call n is 1 and the events are read from slot 0.
  gsThread.waitUntil([&] { return framesDone.load(std::memory_order_acquire) >= n; });
  u64& slot = frameEvents[(n - 1) % kFrameSlots];
  const u64 events = slot;
  slot = 0;
  raise(events);
}

void Graphics::xgkick(u32 address) {
  const auto started = std::chrono::steady_clock::now();
  // VU1's own view of its data memory: the bus would drain the graphics
  // threads first, and this runs on one of them.
  const u128* data = reinterpret_cast<const u128*>(vu1.data_);
  // Addresses wrap into VU1's 1024 quadwords of data memory.
  const u32 start = address % kVu1DataQuadwords;
  u64 length = 0;
  // Each step skips a tag and its data until a tag with EOP; the walk wraps around data memory and
  // ends after 1024 quadwords when no EOP is found.
  while (length < kVu1DataQuadwords) {
    u128 tagWord;
    std::memcpy(&tagWord, data + (start + length) % kVu1DataQuadwords, sizeof(tagWord));
    const KickTag tag(tagWord);
    length += 1 + tag.dataQuadwords();
    if (tag.eop) break;
  }
  // The last tag's data may overshoot 1024, so the count is capped.
  const u32 count = static_cast<u32>(std::min<u64>(length, kVu1DataQuadwords));
  // Up to the end of data memory, then on from its start.
  const u32 first = std::min(count, kVu1DataQuadwords - start);
  gsThread.push(kGifPath1, 0, std::span(data + start, first), std::span(data, count - first), 0);
  xgkickTime += static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
}

void Graphics::vif1Direct(const u128* data, u32 quadwords) { gsThread.push(kGifPath2, 0, data, quadwords); }

void Graphics::setUiLayerChain(unsigned start, unsigned end, bool flag) {
  // The last four chains are kept in a ring, so the fifth write replaces the first; masking to 28
  // bits makes addresses that differ only in the top four bits match.
  uiLayerChains[uiLayerWrites % uiLayerChains.size()] = {start & kEeAddressMask, end & kEeAddressMask, flag};
  ++uiLayerWrites;
  // The VIF1 tag hook is installed once, on the first recorded chain.
  if (!dmac.vif1TagHook) dmac.vif1TagHook = [this](u32 tagAddress) { matchUiLayerChain(tagAddress); };
}

void Graphics::matchUiLayerChain(u32 tagAddress) {
  const u32 a = tagAddress & kEeAddressMask;
  // Every recorded chain is checked in ring order, so one tag may push several records.
  for (const UiLayerChain& chain : uiLayerChains) {
    if (a == chain.start) {
      vu1Thread.push(kUiLayer, chain.flag ? 1 : 0, nullptr, 0);
    } else if (a == chain.end) {
      vu1Thread.push(kUiLayer, 0, nullptr, 0);
    }
  }
}

void Graphics::runVu1Record(const WorkThread::Header& header, const u128* payload) {
  switch (header.type) {
    // VIF1 runs here, on the VU1 thread; GS-bound records are forwarded unchanged so they keep
    // their place among the PATH1 and PATH2 packets VIF1 produces.
    case kVif1Data: vif1.write(payload, header.count); break;
    case kVif1Tag: vif1.tag(header.data); break;
    case kGifPath3:
    case kGsRegister:
    case kFrameEnd:
    case kUiLayer:
      gsThread.push(header.type, header.data, payload, header.count, header.value);
      break;
    default:
      break;
  }
}

void Graphics::runGsRecord(const WorkThread::Header& header, const u128* payload) {
  switch (header.type) {
    case kGifPath3: gif.feedRecord(Gif::kPath3, payload, header.count); break;
    case kGifPath1: gif.feedRecord(Gif::kPath1, payload, header.count); break;
    case kGifPath2: gif.feedRecord(Gif::kPath2, payload, header.count); break;
    case kGsRegister:
      // value is the EE address given by ioWrite; one outside the privileged window is dropped.
      if (isGsPrivileged(header.value)) gs.privileged[privilegedIndex(header.value)] = header.data;
      break;
    case kFrameEnd:
      if (header.data != 0) gs.queueFrame();
      // The graphics card's timings of the frame, after it was shown.
      if (GsRenderer* renderer = gs.renderer()) renderer->frameTiming();
      // The slot is filled before framesDone is released, so endFrame's acquire load sees the
      // frame's events.
      frameEvents[framesSeen % kFrameSlots] = gs.events;
      gs.events = 0;
      ++framesSeen;
      framesDone.store(framesSeen, std::memory_order_release);
      break;
    // On only with a nonzero flag and a widescreen callback that is set and returns true.
    case kUiLayer: gs.uiLayer = header.data != 0 && isWideScreen && isWideScreen(); break;
    default: break;
  }
}

void Graphics::QueuedSink::write(const u128* data, unsigned quadwords) {
  // Each transfer becomes one record of this sink's type in the VU1 thread's open batch.
  owner_->vu1Thread.push(type_, 0, data, quadwords);
}

void Graphics::QueuedSink::tag(u64 upper) {
  // GIF tags with CHCR.TTE carry nothing the GS needs.
  if (type_ == kVif1Data) owner_->vu1Thread.push(kVif1Tag, upper, nullptr, 0);
}

void Graphics::writeIpuInput(const u128& quadword) {
  if (!ipu.writeInput(quadword)) ++memory.registers[Memory::kIpuInFifo].dropped;
}
