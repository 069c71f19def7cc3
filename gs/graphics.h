#pragma once
// The graphics side of the machine as the EE's register bus sees it: the
// registers Memory does not serve itself, the FIFO ports and the drain of the
// graphics work threads. This is the hub's first form: it takes what the bus
// hands it, answers the DMA controller's registers and holds queued work until
// the units that consume it (VIF, GIF, IPU, the work threads) exist.
#include <cstddef>
#include <deque>
#include <vector>

#include "ee/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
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

  // Header of one record in a batch; `count` quadwords of payload follow it.
  struct RecordHeader {
    u32 type = 0;
    u32 count = 0;
    u32 value = 0;
    u32 reserved0 = 0;
    u64 data = 0;
    u64 reserved1 = 0;
  };
  static_assert(sizeof(RecordHeader) == 32);

  explicit Graphics(Memory& memory);
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Register accesses Memory does not serve (physical address); false when
  // nobody here answers.
  bool ioRead(unsigned address, u64& value);
  bool ioWrite(unsigned address, u64 value);

  // Hands the VU1 thread's open batch over and waits until both graphics
  // threads have handled everything queued so far.
  void drain();

  // Appends one record to the VU1 work thread's open batch.
  void pushVu1Record(RecordType type, u64 data, const u128* payload, u32 count, u32 value = 0);

  // Until the VIF0 and IPU units take their input, the input ports keep at most
  // what those units could hold (VU0's 4 KiB data memory; the same for the
  // IPU); later words are counted as dropped in the port's register statistics.
  static constexpr size_t kVif0InputLimit = 4096 / sizeof(u128);  // quadwords
  static constexpr size_t kIpuInputLimit = 4096;                   // bytes

  // The VIF0 FIFO port: one quadword for VIF0, which runs on the calling thread.
  void writeVif0Fifo(const u128& quadword);
  // The IPU's FIFO ports: 16 bytes in; up to `max` bytes out (returns how many).
  void writeIpuInput(const u128& quadword);
  u32 readIpuOutput(u8* dst, u32 max);

  Dmac dmac;  // first, so that its sink and device tables lie at the start
  Gs gs;
  Gif gif{gs};
  Memory& memory;
  EeTimers* timers;
  u64 waitCount = 0;  // waits of the emulation thread for the graphics threads

  std::vector<u8> vu1Open;       // the VU1 work thread's open batch: headers and payloads
  u64 vu1BatchesSent = 0;        // open batches handed over by drain()
  std::vector<u128> vif0Input;   // VIF0 FIFO quadwords not yet taken by a VIF unit
  std::deque<u8> ipuInput;       // IPU input FIFO
  std::deque<u8> ipuOutput;      // IPU output FIFO
};
