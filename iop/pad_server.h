#pragma once
// "padman": the controller driver. The game opens a port and hands over an
// EE address; from then on the player's input of each frame goes into the
// 256-byte pad area there in the controller's own data format, alternating
// between its two 128-byte halves. Port 0 carries the input; port 1 is a
// controller that never has data. "padman-ext" supports no function.
#include <array>

#include "iop/rpc_server.h"

class PadServer : public Sif::RpcServer {
public:
  static constexpr u32 kPorts = 2;
  static constexpr u32 kAreaHalf = 128;
  static constexpr u32 kIopBlockSize = 64;

  struct Port {
    bool open = false;
    u32 area = 0;        // EE address of the 256-byte pad area
    u32 frameCount = 0;  // areas written since the port was opened
    u32 iopBlock = 0;    // IOP block reported to the game at open
  };

  std::array<Port, kPorts> ports{};
  std::array<bool, kPorts> analog{};
  std::array<bool, kPorts> pressure{};
  u64 lastFrame = 0;  // EeTimers::frames at the last area update

  const char* name() const override { return "padman"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;
  // Writes each open port's area once per emulated frame.
  void onVblank(Sif& sif) override;

  void writePadArea(Sif& sif, u32 port);
};

class PadExtServer : public Sif::RpcServer {
public:
  const char* name() const override { return "padman-ext"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;
};
