#pragma once
// "fileio": read-only files of the disc image by file descriptor, read
// straight into EE memory. Each request's result reaches the game through a
// completion packet and a record the server writes into the game's memory
// when that packet is delivered.
#include <string>
#include <vector>

#include "iop/rpc_server.h"

// The game's record of the last completed file request.
inline constexpr u32 kFileioCompletionAddress = 0x00B9AA00;

class FileioServer : public Sif::RpcServer {
public:
  static constexpr u32 kCompletionCommand = 0x80000011;

  struct OpenFile {
    bool inUse = false;
    std::string path;
    u32 firstSector = 0;
    u32 size = 0;
    u32 position = 0;
  };

  std::vector<OpenFile> files;  // by descriptor; entries are reused, never removed

  const char* name() const override { return "fileio"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;

private:
  s32 open(Sif& sif, u32 base);
  s32 close(Sif& sif, u32 base);
  s32 read(Sif& sif, u32 base);
  s32 seek(Sif& sif, u32 base);
  OpenFile* openFile(u32 descriptor);
};
