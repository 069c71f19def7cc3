#pragma once
// "sdrdrv": EE code drives the sound processor remotely. Each call carries
// one sound-library command (the function number with its low four bits
// cleared), applied to the SPU2 at once and answered with one word at the
// start of the buffer.
#include "iop/rpc_server.h"

class Spu2;

class SdrServer : public Sif::RpcServer {
public:
  explicit SdrServer(Spu2& sound) : spu2(sound) {}
  const char* name() const override { return "sdrdrv"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;

private:
  u32 voiceTransfer(Sif& sif, u32 base);
  u32 blockTransfer(Sif& sif, u32 base);
  u32 blockStatus(Sif& sif, u32 base);
  u32 batch(Sif& sif, u32 base);

  Spu2& spu2;
};
