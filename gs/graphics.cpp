#include "gs/graphics.h"

#include <algorithm>
#include <cstring>

#include "ee/memory.h"

Graphics::Graphics(Memory& mem) : dmac(mem), memory(mem), timers(&mem.timers) {
  // Until the work threads exist the GIF channel feeds PATH3 directly.
  dmac.sinks[dma::kGif] = &gif;
  // Until the GS workers exist a batch is drawn at once, record by record.
  gs.drawSink = [this](GsDrawBatch& batch) { gs.drawBatch(batch); };
}

// The DMA channel and global registers; a CHCR write with STR runs the channel.
bool Graphics::ioRead(unsigned address, u64& value) { return dmac.readRegister(address, value); }

bool Graphics::ioWrite(unsigned address, u64 value) { return dmac.writeRegister(address, value); }

void Graphics::drain() {
  // No work thread consumes batches yet: handing one over ends it here.
  if (vu1Open.empty()) return;
  vu1Open.clear();
  ++vu1BatchesSent;
}

void Graphics::pushVu1Record(RecordType type, u64 data, const u128* payload, u32 count, u32 value) {
  RecordHeader header;
  header.type = type;
  header.count = count;
  header.value = value;
  header.data = data;
  const size_t at = vu1Open.size();
  vu1Open.resize(at + sizeof(header) + size_t{count} * sizeof(u128));
  std::memcpy(vu1Open.data() + at, &header, sizeof(header));
  if (count != 0) std::memcpy(vu1Open.data() + at + sizeof(header), payload, size_t{count} * sizeof(u128));
}

void Graphics::writeVif0Fifo(const u128& quadword) {
  if (vif0Input.size() >= kVif0InputLimit) {
    ++memory.registers[Memory::kVif0Fifo].dropped;
    return;
  }
  vif0Input.push_back(quadword);
}

void Graphics::writeIpuInput(const u128& quadword) {
  if (ipuInput.size() + sizeof(quadword) > kIpuInputLimit) {
    ++memory.registers[Memory::kIpuInFifo].dropped;
    return;
  }
  ipuInput.insert(ipuInput.end(), quadword.ub, quadword.ub + sizeof(quadword));
}

u32 Graphics::readIpuOutput(u8* dst, u32 max) {
  const u32 n = static_cast<u32>(std::min<size_t>(max, ipuOutput.size()));
  std::copy_n(ipuOutput.begin(), n, dst);
  ipuOutput.erase(ipuOutput.begin(), ipuOutput.begin() + n);
  return n;
}
