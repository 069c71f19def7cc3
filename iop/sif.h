#pragma once
// The EE-to-IOP link. The game reaches the IOP only through SIF command
// packets, which the EE kernel's SIF DMA drops into the IOP's command buffer,
// and the remote procedure calls built on them: binds and calls are answered
// by servers that live in this program (disc, files, module loading, IOP
// heap, sound driver, memory card, pads) or by a server an IRX module
// registered on the emulated IOP. Answers go back as packets into the EE's
// receive buffer, one per update, at the pace of the EE kernel's tick.
//
// The link also owns the IOP side: its 2 MiB of RAM with a bump allocator,
// the IOP kernel, the SPU2, the bound servers and a log of its last lines.
// Everything here runs on the emulation thread.
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/input_state.h"
#include "common/types.h"

class Cpu;
class IopKernel;
class Iso9660;
class Spu2;

class Sif {
public:
  class RpcServer;  // iop/rpc_server.h

  // A packet waiting for the EE: four header words and the payload, and what
  // to do once it has been handed over.
  struct Reply {
    std::vector<u32> words;
    std::function<void()> onDelivered;
  };

  static constexpr u32 kIopRamSize = 0x200000;      // 2 MiB
  static constexpr u32 kIopAddressMask = 0x1FFFFF;  // IOP addresses wrap at the RAM size
  static constexpr u32 kCommandBuffer = 0x10000;    // IOP address of the SIF command packet buffer
  static constexpr u32 kAllocBase = 0x20000;        // first address the allocator hands out
  static constexpr u32 kAllocAlign = 64;
  static constexpr u32 kServerBufferSize = 8192;    // each host server's buffer, also its handle
  static constexpr size_t kLogLines = 4096;
  static constexpr u32 kReceiveBufferBytes = 128;   // what a delivery needs mapped at the EE buffer
  static constexpr u32 kSif0Channel = 5;            // D_STAT bit of the IOP-to-EE DMA channel
  static constexpr u64 kRebootCycles = 300'000;     // EE cycles an IOP reboot takes
  // SIF registers with a meaning here.
  static constexpr u32 kRegCommandBuffer = 2;  // IOP address of the command buffer
  static constexpr u32 kRegIopStatus = 4;      // IOP status bits
  static constexpr u32 kIopUp = 0x70000;       // status bits of a running IOP

  Cpu& cpu;
  Iso9660& disc;
  std::filesystem::path memoryCardFolder;  // set by the program entry; card servers copy it at bind
  s64 rtcBase = 0;                         // the emulated clock's start, seconds since 1970
  std::deque<std::string> logLines;        // the last kLogLines lines
  std::unique_ptr<Spu2> spu2;
  std::unique_ptr<IopKernel> iop;
  std::vector<u8> iopRam;  // kIopRamSize bytes, zeroed
  u32 allocTop = kAllocBase;
  u32 eeReceiveBuffer = 0;  // EE address packets to the EE go to; 0 = none
  u64 rebootDoneAt = 0;     // EE cycle a requested IOP reboot completes; 0 = none pending
  std::map<u32, u32> registers;      // SIF register file; a register never written reads 0
  std::map<u32, u32> softRegisters;  // SET_SREG values
  std::deque<Reply> replies;
  std::map<u32, std::unique_ptr<RpcServer>> servers;  // by server id
  std::map<u32, u32> handles;                          // server buffer address -> server id
  InputState liveInput;  // the input of the current frame, set by the per-frame callback

  Sif(Cpu& eeCpu, Iso9660& discImage);
  virtual ~Sif();
  Sif(const Sif&) = delete;
  Sif& operator=(const Sif&) = delete;

  // Moves the IOP side forward to the EE clock and hands the EE at most one
  // waiting packet; called by the EE kernel's tick.
  virtual void update();
  // Handles the packet in the command buffer, which SIF DMA has just written
  // (iopAddress is that buffer's address).
  virtual void command(u32 iopAddress);
  // EE cycle of the next IOP-side event, or all ones when none is coming.
  u64 nextEventTime() const;
  // The IOP side's vblank: waiting IOP threads wake, then each bound server's
  // per-frame hook runs in ascending server id.
  void vblank();

  // Bump allocation in IOP RAM, 64-byte aligned. Running out is fatal; the
  // top then stays where it was.
  u32 allocIop(u32 size);
  // Host bytes of IOP RAM at address & kIopAddressMask, or null when `size`
  // bytes from there run past the end of IOP RAM.
  u8* iopPtr(u32 address, u32 size);
  // Host bytes of EE memory, or null when the range is not memory.
  u8* eePtr(u32 address, u32 size);
  void log(std::string line);
  // Queues a packet to the EE with this command id and payload.
  void queueReply(u32 commandId, std::vector<u32> payload, std::function<void()> onDelivered = nullptr);
  // Ends the run with `message` unless a stop reason is already set.
  void fatal(std::string message);

  // The words of an RPC call packet that its end packet and answer copy need.
  struct CallPacket {
    std::array<u32, 4> request{};  // the client's words at 16-28, echoed back
    u32 answerAddress = 0;         // EE address receiving the answer
    u32 answerSize = 0;
  };
  // The completion of a call an IRX server served: copies its answer at
  // `answer` (IOP) to the EE and sends the end packet.
  void finishIopRpc(const CallPacket& call, u32 answer);

private:
  void bind(const std::array<u8, 64>& packet);
  void call(const std::array<u8, 64>& packet);
  void readData(const std::array<u8, 64>& packet);
  void sendAnswer(const CallPacket& call, u32 answer);
  std::unique_ptr<RpcServer> makeServer(u32 serverId);
  void deliver();
};
