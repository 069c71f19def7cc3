#pragma once
// "loadfile": module loads. The game's three sound modules are loaded and
// started on the emulated IOP; every other module load succeeds with a
// made-up id, since this program's servers stand in for those modules.
#include "iop/rpc_server.h"

class LoadfileServer : public Sif::RpcServer {
public:
  static constexpr u32 kFirstModuleId = 32;
  u32 nextModuleId = kFirstModuleId;

  const char* name() const override { return "loadfile"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;
};
