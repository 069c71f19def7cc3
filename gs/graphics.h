#pragma once
// The graphics side of the machine as the EE's register bus sees it: the
// registers Memory does not serve itself, the FIFO ports, and the two work
// threads "graphics (VU1)" (fed by the emulation thread) and "graphics (GS)"
// (fed by the VU1 thread), through which the three GIF paths and the GS
// register writes reach the GS in the order the game produced them.
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ee/dmac.h"
#include "ee/ipu.h"
#include "ee/vif.h"
#include "ee/vu.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/work_thread.h"
#include "common/types.h"

class Memory;
struct EeTimers;

class Graphics {
public:
  // Work records for the graphics threads, by type.
  enum RecordType : u32 {
    kVif1Data = 0,     // payload to VIF1
    kVif1Tag = 1,      // data = upper 64 bits of a VIF1 chain tag
    kGifPath3 = 2,     // payload to GIF PATH3
    kGsRegister = 3,   // value = EE address, data = register value
    kFrameEnd = 4,     // data = 1 when the frame is shown
    kGifPath1 = 5,     // one GIF packet from XGKICK
    kGifPath2 = 6,     // VIF1 DIRECT data
    kUiLayer = 7,      // data = UI-layer flag
  };

  // A DMA sink that turns a channel's transfers into records for the VU1 thread.
  class QueuedSink : public DmaSink {
  public:
    QueuedSink(Graphics& owner, RecordType type) : owner_(&owner), type_(type) {}
    void write(const u128* data, unsigned quadwords) override;
    void tag(u64 upper) override;
    void flush() override { owner_->sync(); }

  private:
    Graphics* owner_;
    RecordType type_;
  };

  // One UI-layer chain: a VIF1 chain tag at `start` turns the layer to `flag`,
  // one at `end` turns it off.
  struct UiLayerChain {
    u32 start = 0;
    u32 end = 0;
    bool flag = false;
  };

  // VU1's registers, which live here (VU0's are the EE's).
  struct VuRegisterFile {
    std::array<u128, 32> vf{};
    std::array<u32, 32> vi{};
    u128 acc{};
    VuRegisterFile();
    VuRegs regs() { return {vf.data(), vi.data(), &acc}; }
  };

  static constexpr unsigned kVu1DataAddress = 0x1100C000;
  static constexpr u32 kVu1DataQuadwords = 1024;
  static constexpr size_t kFrameSlots = 4;  // the emulation is never more than one frame ahead

  // The work threads start here; each runs `onStart` first (placement and
  // profiling, given by the program).
  explicit Graphics(Memory& memory, WorkThread::StartHook onStart = nullptr);
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  ~Graphics();

  // Register accesses Memory does not serve (physical address); false when
  // nobody here answers. A read of a 64-bit register at a byte offset
  // returns the register from that byte on; a write of `size` bytes there
  // changes only those bytes.
  bool ioRead(unsigned address, u64& value);
  bool ioWrite(unsigned address, u64 value, unsigned size = 8);

  // Hands the VU1 thread's open batch over and waits until both graphics
  // threads have handled everything queued so far.
  void drain();
  // End of a VIF1 or GIF transfer: hands the batch over and, unless GS IMR
  // masks both SIGNAL and FINISH, drains and raises what the GS saw.
  void sync();
  // Moves the GS events seen so far into GS CSR and, where GS IMR leaves
  // them unmasked, the GS cause of I_STAT. After a drain only.
  void raiseGsInterrupts();
  // Moves drawing to the graphics-card renderer on `window` (null: none) at
  // `scale`; false with the reason in `reason` when it cannot, and the CPU
  // renderer keeps drawing. Emulation thread, at start-up.
  bool useGpu(void* window, int scale, std::string& reason);
  // Called before a GS IMR value is stored: pending events go under the old mask.
  void onGsImrWrite();
  // Once per frame: queues the frame end and keeps the emulation at most one
  // frame ahead of the GS thread.
  void endFrame(bool show);

  // Appends one record to the VU1 work thread's open batch (emulation thread).
  void pushVu1Record(RecordType type, u64 data, const u128* payload, u32 count, u32 value = 0) {
    vu1Thread.push(type, data, payload, count, value);
  }

  // XGKICK of the VU1 program at VU1 data memory quadword `address`: one GIF
  // packet to PATH1 (VU1 thread).
  void xgkick(u32 address);
  // VIF1 DIRECT and DIRECTHL data to PATH2 (VU1 thread).
  void vif1Direct(const u128* data, u32 quadwords);
  // VIF1's TOP and ITOP, for XTOP and XITOP (VU1 thread).
  u32 vif1Top() const { return vif1.top; }
  u32 vif1Itop() const { return vif1.itop; }

  // Records one UI-layer chain and starts watching VIF1 chain tags.
  void setUiLayerChain(unsigned start, unsigned end, bool flag);
  // Before every VIF1 source-chain tag at `tagAddress`.
  void matchUiLayerChain(u32 tagAddress);

  // The record handlers of the two threads.
  void runVu1Record(const WorkThread::Header& header, const u128* payload);
  void runGsRecord(const WorkThread::Header& header, const u128* payload);
  void afterVu1Batch() { gsThread.flush(); }

  // The VIF0 FIFO port: one quadword for VIF0, which runs on the calling thread.
  void writeVif0Fifo(const u128& quadword) { vif0.write(&quadword, 1); }
  // The IPU's FIFO ports: 16 bytes in (a quadword the full FIFO drops is
  // counted in the port's register statistics); up to `max` bytes out
  // (returns how many).
  void writeIpuInput(const u128& quadword);
  u32 readIpuOutput(u8* dst, u32 max) { return ipu.readOutput(dst, max); }

  Dmac dmac;  // first, so that its sink and device tables lie at the start
  Gs gs;
  Gif gif{gs};
  VuRegisterFile vu1Registers;
  VuMicro vu0;  // over VU0's 4 KiB memories; its registers are the EE's, set by the machine
  VuMicro vu1;
  Vif vif0;  // emulation thread
  Vif vif1;  // "graphics (VU1)" thread
  Ipu ipu;   // emulation thread
  Memory& memory;
  EeTimers* timers;
  u64 waitCount = 0;   // waits of the emulation thread for the graphics threads
  u64 xgkickTime = 0;  // nanoseconds spent in xgkick (VU1 thread)

  QueuedSink vif1Sink{*this, kVif1Data};
  QueuedSink gifSink{*this, kGifPath3};

  std::array<UiLayerChain, 4> uiLayerChains{};
  u32 uiLayerWrites = 0;
  // Whether the picture is 16:9, asked by the GS thread: the UI layer is
  // squeezed only then. The program points it at the settings; 4:3 without.
  std::function<bool()> isWideScreen;

  u64 framesQueued = 0;                   // frame ends queued (emulation thread)
  u64 framesSeen = 0;                     // frame ends handled (GS thread)
  std::atomic<u64> framesDone{0};         // framesSeen, published after its events slot
  std::array<u64, kFrameSlots> frameEvents{};  // GS events of the last frames, by frame number
  // The GS privileged registers as the game last wrote them (emulation
  // thread): a write of part of one is merged here and the whole register
  // travels to the GS thread.
  std::array<u64, 16> privilegedWritten{};

  // Last, in this order: the VU1 thread stops first and hands its last
  // records to the GS thread before that one stops.
  WorkThread gsThread;
  WorkThread vu1Thread;

private:
  void raise(u64 events);
};
