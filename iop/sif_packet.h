#pragma once
// SIF command packets, little-endian, as found at the IOP's command buffer
// and as written into the EE's receive buffer.
#include <array>
#include <cstring>

#include "common/types.h"

namespace sifpacket {

inline constexpr u32 kHeaderSize = 16;
inline constexpr u32 kMaxRead = 64;  // bytes of a received packet looked at

// Header.
inline constexpr u32 kSize = 0;     // u8: packet bytes, header included; 0 reads as kHeaderSize
inline constexpr u32 kCommand = 8;  // u32
inline constexpr u32 kOption = 12;  // u32
inline constexpr u32 kPayload = 16;

// The four request words of every RPC packet (16-28), echoed in the end packet.
inline constexpr u32 kRequestWords = 4;
// RPC_BIND.
inline constexpr u32 kBindServerId = 32;
// RPC_CALL.
inline constexpr u32 kCallFunction = 32;
inline constexpr u32 kCallSendSize = 36;
inline constexpr u32 kCallAnswerAddress = 40;
inline constexpr u32 kCallAnswerSize = 44;
inline constexpr u32 kCallHandle = 52;
// RPC_RDATA.
inline constexpr u32 kReadSource = 32;
inline constexpr u32 kReadDestination = 36;
inline constexpr u32 kReadSize = 40;
// RESET: the reboot text.
inline constexpr u32 kResetText = 24;
inline constexpr size_t kResetTextMax = 79;

// Command ids.
inline constexpr u32 kChangeSaddr = 0x80000000;
inline constexpr u32 kSetSreg = 0x80000001;
inline constexpr u32 kInitCmd = 0x80000002;
inline constexpr u32 kReset = 0x80000003;
inline constexpr u32 kRpcEnd = 0x80000008;
inline constexpr u32 kRpcBind = 0x80000009;
inline constexpr u32 kRpcCall = 0x8000000A;
inline constexpr u32 kRpcReadData = 0x8000000C;

using Bytes = std::array<u8, kMaxRead>;

inline u32 word(const Bytes& packet, u32 offset) {
  u32 value;
  std::memcpy(&value, &packet[offset], 4);
  return value;
}

}  // namespace sifpacket
