#pragma once
// The two ways a DMA channel meets the unit behind it: a sink is handed the
// data of each transfer, a device pulls or pushes the data itself.
#include "common/types.h"

class DmaSink {
public:
  virtual ~DmaSink() = default;
  // A run of contiguous quadwords; the pointer is valid only during the call.
  virtual void write(const u128* data, unsigned qwords) = 0;
  // The upper 64 bits of a source-chain DMAtag; sent only while CHCR.TTE is set.
  virtual void tag(u64 upper) = 0;
  // Called once when a transfer on the channel has ended.
  virtual void flush() = 0;
};

class DmaDevice {
public:
  virtual ~DmaDevice() = default;
  // The device's channel was started. The device then moves the data through
  // Dmac::readIpuInput or Dmac::writeIpuOutput, which end the transfer.
  virtual void start(unsigned channel) = 0;
};
