#pragma once
// "cdvdfsv": the disc. Sector reads straight into EE memory, a sector
// stream, file search, the real-time clock and status queries with fixed
// answers. One object per bound server id; they share the class and dispatch
// on the id they were bound as.
#include "iop/rpc_server.h"

class CdvdServer : public Sif::RpcServer {
public:
  static constexpr u32 kInitId = 0x80000592;
  static constexpr u32 kSCommandId = 0x80000593;
  static constexpr u32 kNCommandId = 0x80000595;
  static constexpr u32 kSearchId = 0x80000597;
  static constexpr u32 kDiskReadyId = 0x8000059A;
  static constexpr u32 kDiskReady2Id = 0x8000059C;
  static constexpr u32 kSectorSize = 2048;
  static constexpr u64 kEeCyclesPerSecond = 294'912'000;

  explicit CdvdServer(u32 serverId) : sid(serverId) {}
  const char* name() const override { return "cdvdfsv"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;

  u32 sid;
  u32 streamLsn = 0;
  u32 streamBufferSectors = 0;
  bool streaming = false;

private:
  void sCommand(Sif& sif, u32 function, u32 base);
  void nCommand(Sif& sif, u32 function, u32 base);
  void read(Sif& sif, u32 base);
  u32 stream(Sif& sif, u32 base);
  u32 search(Sif& sif, u32 base);
};
