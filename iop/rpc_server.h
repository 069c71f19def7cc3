#pragma once
// A high-level IOP RPC server: one object per server id, created at its
// first bind, with an 8 KiB buffer in IOP RAM whose address is also its
// handle. A call finds its arguments in the buffer (the EE sent them there
// by SIF DMA before the call packet), writes its answer there, as a rule at
// its start, and returns the IOP address of the answer.
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/types.h"
#include "iop/sif.h"

class Sif::RpcServer {
public:
  virtual ~RpcServer() = default;
  virtual const char* name() const = 0;
  // `function` with `sendSize` bytes sent to `buffer`; returns the answer's IOP address.
  virtual u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) = 0;
  // Once per frame.
  virtual void onVblank(Sif&) {}

  u32 buffer = 0;  // IOP address of the server's buffer; also its handle

protected:
  // Buffer words by byte offset; a word outside IOP RAM reads 0 and is not written.
  static u32 word(Sif& sif, u32 address) {
    u32 value = 0;
    if (const u8* p = sif.iopPtr(address, 4)) std::memcpy(&value, p, 4);
    return value;
  }
  static void setWord(Sif& sif, u32 address, u32 value) {
    if (u8* p = sif.iopPtr(address, 4)) std::memcpy(p, &value, 4);
  }
  static u8 byte(Sif& sif, u32 address) {
    const u8* p = sif.iopPtr(address, 1);
    return p != nullptr ? *p : 0;
  }
  // Consecutive words from `address` on.
  static void setWords(Sif& sif, u32 address, std::initializer_list<u32> values) {
    for (const u32 value : values) {
      setWord(sif, address, value);
      address += 4;
    }
  }
  // A NUL-terminated text of at most `maxChars` characters (the field's length).
  static std::string text(Sif& sif, u32 address, u32 maxChars) {
    std::string out;
    for (u32 i = 0; i < maxChars; ++i) {
      const u8* p = sif.iopPtr(address + i, 1);
      if (p == nullptr || *p == 0) break;
      out += static_cast<char>(*p);
    }
    return out;
  }
};

// Stands in for every server id the program does not serve: its bind
// succeeds, and its first call ends the run with what was sent.
class MissingServer : public Sif::RpcServer {
public:
  static constexpr u32 kShownBytes = 32;
  explicit MissingServer(u32 serverId) : sid(serverId) {}
  const char* name() const override { return "missing"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;

  u32 sid;
};
