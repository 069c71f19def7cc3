#pragma once
// "iopheap": IOP memory from the link's allocator, and disc files loaded into it.
#include "iop/rpc_server.h"

class IopHeapServer : public Sif::RpcServer {
public:
  const char* name() const override { return "iopheap"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;
};
