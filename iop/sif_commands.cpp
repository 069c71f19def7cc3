// The packets SIF DMA drops into the IOP's command buffer: the link's own
// commands and the RPC binds, calls and data reads, each answered at once
// with a packet queued for the EE.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/cdvd_server.h"
#include "iop/fileio_server.h"
#include "iop/iop_heap_server.h"
#include "iop/iop_kernel.h"
#include "iop/loadfile_server.h"
#include "iop/mc_server.h"
#include "iop/pad_server.h"
#include "iop/rpc_server.h"
#include "iop/sdr_server.h"
#include "iop/sif.h"
#include "iop/sif_packet.h"

using namespace sifpacket;

namespace {

// Server ids of the host servers.
constexpr u32 kFileioId = 0x80000001;
constexpr u32 kIopHeapId = 0x80000003;
constexpr u32 kLoadfileId = 0x80000006;
constexpr u32 kMcservId = 0x80000400;
constexpr u32 kPadmanId = 0x80000100;
constexpr u32 kPadmanExtId = 0x80000101;
constexpr u32 kSdrdrvId = 0x80000701;

// Copies what the end packet needs out of the packet, so a call that an IRX server finishes later
// still has these words after the command buffer is reused.
Sif::CallPacket callPacket(const Bytes& packet) {
  Sif::CallPacket call;
  for (u32 i = 0; i < kRequestWords; ++i) call.request[i] = word(packet, kPayload + 4 * i);
  call.answerAddress = word(packet, kCallAnswerAddress);
  call.answerSize = word(packet, kCallAnswerSize);
  return call;
}

// These request words lead every end packet's payload, followed by the id of the command being
// answered.
std::vector<u32> requestWords(const Bytes& packet) {
  std::vector<u32> words;
  for (u32 i = 0; i < kRequestWords; ++i) words.push_back(word(packet, kPayload + 4 * i));
  return words;
}

}  // namespace

// The argument is ignored; the packet is always read from kCommandBuffer.
void Sif::command(u32) {
  // The size byte bounds what is read (0 stands for a bare header); what lies
  // beyond it reads as 0.
  Bytes packet{};
  const u8* buffer = iopPtr(kCommandBuffer, kMaxRead);
  // A size byte larger than kMaxRead is cut to kMaxRead, so the copy never exceeds the packet
  // array or the range iopPtr checked.
  const u32 size = std::min<u32>(buffer[kSize] == 0 ? kHeaderSize : buffer[kSize], kMaxRead);
  std::memcpy(packet.data(), buffer, size);

  const u32 id = word(packet, kCommand);
  const u32 option = word(packet, kOption);
  switch (id) {
    case kChangeSaddr:
      // deliver() waits while eeReceiveBuffer is 0, so no packet reaches the EE before this or
      // INIT_CMD names a buffer.
      eeReceiveBuffer = word(packet, kPayload);
      log(text::format("CHANGE_SADDR ee buffer 0x{:08X}", eeReceiveBuffer));
      break;
    case kSetSreg:
      softRegisters[word(packet, kPayload)] = word(packet, kPayload + 4);
      log(text::format("SET_SREG {} = 0x{:X}", word(packet, kPayload), word(packet, kPayload + 4)));
      break;
    case kInitCmd:
      // A nonzero option answers at once with a SET_SREG packet whose payload is {0, 1}; option 0
      // sets the receive buffer as CHANGE_SADDR does.
      if (option != 0) {
        log("INIT_CMD rpc");
        queueReply(kSetSreg, {0, 1});
      } else {
        eeReceiveBuffer = word(packet, kPayload);
        log(text::format("INIT_CMD ee buffer 0x{:08X}", eeReceiveBuffer));
      }
      break;
    case kReset: {
      const char* text = reinterpret_cast<const char*>(&packet[kResetText]);
      // Bounded by both the bytes left in the packet and kResetTextMax, so strnlen never reads
      // past the packet.
      const size_t room = std::min<size_t>(kMaxRead - kResetText, kResetTextMax);
      log(text::format("RESET \"{}\"", std::string(text, strnlen(text, room))));
      // Pending replies are dropped and delivery stops until the EE names a new buffer; update()
      // marks the IOP up again once kRebootCycles EE cycles have passed.
      replies.clear();
      eeReceiveBuffer = 0;
      rebootDoneAt = cpu.mem.timers.cycles + kRebootCycles;
      break;
    }
    case kRpcBind: bind(packet); break;
    case kRpcCall: call(packet); break;
    case kRpcReadData: readData(packet); break;
    // Every command id not listed above ends the run.
    default: fatal(text::format("SIF command 0x{:08X} (opt 0x{:X})", id, option)); break;
  }
}

// The six CDVD ids share one class but each gets its own object. Every other unlisted id gets a
// MissingServer, so binding to it still succeeds.
std::unique_ptr<Sif::RpcServer> Sif::makeServer(u32 serverId) {
  switch (serverId) {
    case kFileioId: return std::make_unique<FileioServer>();
    case kIopHeapId: return std::make_unique<IopHeapServer>();
    case kLoadfileId: return std::make_unique<LoadfileServer>();
    case kMcservId: return std::make_unique<McServer>(memoryCardFolder);
    case CdvdServer::kInitId:
    case CdvdServer::kSCommandId:
    case CdvdServer::kNCommandId:
    case CdvdServer::kSearchId:
    case CdvdServer::kDiskReadyId:
    case CdvdServer::kDiskReady2Id: return std::make_unique<CdvdServer>(serverId);
    case kPadmanId: return std::make_unique<PadServer>();
    case kPadmanExtId: return std::make_unique<PadExtServer>();
    case kSdrdrvId: return std::make_unique<SdrServer>(*spu2);
    default: return std::make_unique<MissingServer>(serverId);
  }
}

void Sif::bind(const Bytes& packet) {
  const u32 serverId = word(packet, kBindServerId);
  std::vector<u32> payload = requestWords(packet);
  payload.push_back(kRpcBind);
  // A server an IRX module registered wins over a host server of that id.
  for (const IopRpcServer& s : iop->rpcServers) {
    if (s.serverId != serverId) continue;
    log(text::format("RPC_BIND 0x{:08X} (IOP module)", serverId));
    // No host object is made here; the reply carries the module's serverData and then its buffer
    // twice.
    payload.insert(payload.end(), {s.serverData, s.buffer, s.buffer});
    queueReply(kRpcEnd, std::move(payload));
    return;
  }
  auto found = servers.find(serverId);
  // A host server is created and given a buffer only at the first bind of its id; later binds
  // reuse the same object and buffer. The buffer comes from the bump allocator and is never
  // released.
  if (found == servers.end()) {
    std::unique_ptr<RpcServer> server = makeServer(serverId);
    server->buffer = allocIop(kServerBufferSize);
    handles[server->buffer] = serverId;
    found = servers.emplace(serverId, std::move(server)).first;
  }
  const RpcServer& server = *found->second;
  log(text::format("RPC_BIND 0x{:08X} ({})", serverId, server.name()));
  // The buffer address fills all three words, because it also serves as the handle that call()
  // looks up in `handles`.
  payload.insert(payload.end(), {server.buffer, server.buffer, server.buffer});
  queueReply(kRpcEnd, std::move(payload));
}

void Sif::call(const Bytes& packet) {
  const u32 handle = word(packet, kCallHandle);
  const u32 function = word(packet, kCallFunction);
  const u32 sendSize = word(packet, kCallSendSize);
  const CallPacket kept = callPacket(packet);
  // The handle is masked because IOP addresses wrap at the RAM size, and `handles` is keyed by the
  // masked buffer address.
  const auto found = handles.find(handle & kIopAddressMask);
  if (found == handles.end()) {
    // A handle that no host server owns is offered to the IOP kernel. The lambda holds a copy of
    // `kept`, because the answer and end packet are sent only when the IRX server finishes.
    if (iop->callIopServer(handle, function, sendSize,
                           [this, kept](u32 answer) { finishIopRpc(kept, answer); })) {
      log(text::format("RPC_CALL IOP server 0x{:06X} fn 0x{:X} send {} recv {}", handle, function, sendSize,
                       kept.answerSize));
      return;
    }
    fatal(text::format("RPC call to unknown server handle 0x{:08X}", handle));
    return;
  }
  const u32 serverId = found->second;
  RpcServer& server = *servers.at(serverId);
  log(text::format("RPC_CALL 0x{:08X} fn {} send {} recv {}", serverId, function, sendSize, kept.answerSize));
  // Host servers answer synchronously: the answer copy and the queued end packet both happen
  // within this command.
  sendAnswer(kept, server.call(*this, function, server.buffer, sendSize));
}

void Sif::finishIopRpc(const CallPacket& call, u32 answer) { sendAnswer(call, answer); }

// The answer's bytes go to the EE at once (skipped when either range is not
// memory); the end packet follows through the queue.
void Sif::sendAnswer(const CallPacket& call, u32 answer) {
  // A zero answer size or answer address skips the copy, but the end packet is still queued.
  if (call.answerSize != 0 && call.answerAddress != 0) {
    const u8* from = iopPtr(answer, call.answerSize);
    u8* to = eePtr(call.answerAddress, call.answerSize);
    if (from != nullptr && to != nullptr) std::memmove(to, from, call.answerSize);
  }
  // The end packet echoes the client's four request words, followed by kRpcCall.
  std::vector<u32> payload(call.request.begin(), call.request.end());
  payload.push_back(kRpcCall);
  queueReply(kRpcEnd, std::move(payload));
}

void Sif::readData(const Bytes& packet) {
  const u32 source = word(packet, kReadSource);
  const u32 destination = word(packet, kReadDestination);
  const u32 size = word(packet, kReadSize);
  log(text::format("RPC_RDATA iop 0x{:08X} -> ee 0x{:08X} ({} bytes)", source, destination, size));
  const u8* from = iopPtr(source, size);
  u8* to = eePtr(destination, size);
  // The copy is done at once, before the end packet reaches the EE; it is skipped when either
  // range fails, and the reply is sent in every case.
  if (from != nullptr && to != nullptr) std::memmove(to, from, size);
  std::vector<u32> payload = requestWords(packet);
  payload.push_back(kRpcReadData);
  queueReply(kRpcEnd, std::move(payload));
}

u32 MissingServer::call(Sif& sif, u32 function, u32 base, u32 sendSize) {
  std::string digits;
  // At most 32 sent bytes are shown as hex; a 100-byte send, for example, shows its first 32 bytes
  // as 64 digits before the run ends.
  const u32 shown = std::min(sendSize, kShownBytes);
  for (u32 i = 0; i < shown; ++i) digits += text::format("{:02X}", byte(sif, base + i));
  sif.fatal(text::format("RPC server 0x{:08X} function {} ({} bytes: {})", sid, function, sendSize, digits));
  return base;
}
