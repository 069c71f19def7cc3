#include "iop/sif.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/rpc_server.h"
#include "iop/sif_packet.h"
#include "iop/spu2.h"

namespace {

// The link's entry in EeTimers::eventSources, found again by its type when
// the link goes.
struct SifEvents {
  const Sif* sif;
  u64 operator()() const { return sif->nextEventTime(); }
};

}  // namespace

Sif::Sif(Cpu& eeCpu, Iso9660& discImage)
    : cpu(eeCpu),
      disc(discImage),
      iopRam(kIopRamSize, 0),
      registers{{kRegCommandBuffer, kCommandBuffer}, {kRegIopStatus, kIopUp}} {
  // The kernel takes its first blocks from the allocator, which needs the RAM.
  spu2 = std::make_unique<Spu2>();
  iop = std::make_unique<IopKernel>(*this, iopRam, *spu2);
  cpu.mem.timers.eventSources.push_back(SifEvents{this});
}

Sif::~Sif() {
  // The servers and waiting replies go before the IOP side they work on.
  servers.clear();
  replies.clear();
  iop.reset();
  spu2.reset();
  std::vector<std::function<u64()>>& sources = cpu.mem.timers.eventSources;
  std::erase_if(sources, [this](const std::function<u64()>& source) {
    const SifEvents* mine = source.target<SifEvents>();
    return mine != nullptr && mine->sif == this;
  });
}

void Sif::update() {
  if (rebootDoneAt != 0 && cpu.mem.timers.cycles >= rebootDoneAt) {
    rebootDoneAt = 0;
    registers[kRegIopStatus] = kIopUp;
    log("IOP reboot finished");
  }
  iop->update();
  if (!replies.empty() && eeReceiveBuffer != 0) deliver();
}

// The front packet goes to the EE once the EE has consumed the last one
// (zeroed the first byte of its buffer).
void Sif::deliver() {
  u8* target = eePtr(eeReceiveBuffer, kReceiveBufferBytes);
  if (target == nullptr || target[0] != 0) return;
  Reply reply = std::move(replies.front());
  replies.pop_front();
  if (reply.onDelivered) reply.onDelivered();
  const size_t bytes = std::min<size_t>(reply.words.size() * 4, kReceiveBufferBytes);
  std::memcpy(target, reply.words.data(), bytes);
  cpu.mem.timers.dmacStat |= 1u << kSif0Channel;
}

u64 Sif::nextEventTime() const {
  constexpr u64 kNone = ~u64{0};
  if (!replies.empty() && eeReceiveBuffer != 0) return cpu.mem.timers.cycles;
  const IopKernel& k = *iop;
  if (!k.error.empty()) return kNone;
  if (!k.interrupts.empty() || k.pickThread() >= 0) return k.lastUpdate + IopKernel::kMinStep;
  u64 next = kNone;
  for (const IopThread& t : k.threads) {
    if (t.used && t.state == IopThreadState::kDelay) next = std::min(next, t.wakeTime);
  }
  for (const IopTimer& t : k.timers) {
    if (t.active) next = std::min(next, t.nextFire);
  }
  // The end of the half buffer a stream plays: half a buffer is size / 8
  // stereo samples of 4 bytes.
  for (const Spu2::Stream& s : spu2->streams) {
    if (!s.active || s.size < 8) continue;
    const u64 half = s.size / 8;
    next = std::min(next, k.lastUpdate + (half - s.position % half) * IopKernel::kCyclesPerSample);
  }
  return next;
}

void Sif::vblank() {
  iop->wakeVblankWaiters();
  for (auto& [id, server] : servers) server->onVblank(*this);
}

u32 Sif::allocIop(u32 size) {
  const u32 start = allocTop;
  const u64 top = (u64{start} + size + kAllocAlign - 1) & ~u64{kAllocAlign - 1};
  if (top > kIopRamSize) {
    fatal(text::format("IOP memory exhausted ({} bytes requested)", size));
    return start;
  }
  allocTop = static_cast<u32>(top);
  return start;
}

u8* Sif::iopPtr(u32 address, u32 size) {
  const u32 offset = address & kIopAddressMask;
  return u64{offset} + size <= kIopRamSize ? &iopRam[offset] : nullptr;
}

u8* Sif::eePtr(u32 address, u32 size) { return cpu.mem.hostPtr(address, size); }

void Sif::log(std::string line) {
  if (logLines.size() >= kLogLines) logLines.pop_front();
  logLines.push_back(std::move(line));
}

void Sif::queueReply(u32 commandId, std::vector<u32> payload, std::function<void()> onDelivered) {
  std::vector<u32> words = {sifpacket::kHeaderSize + 4 * static_cast<u32>(payload.size()), 0, commandId, 0};
  words.insert(words.end(), payload.begin(), payload.end());
  replies.push_back({std::move(words), std::move(onDelivered)});
}

void Sif::fatal(std::string message) { cpu.halt(StopReason::kUnimplemented, std::move(message)); }
