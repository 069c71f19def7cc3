#pragma once
// "mcserv": the memory card, kept as an ordinary folder tree on the host.
// Port 0's card is the folder "card0" inside the memory-card folder; folders
// on the card are host folders and files are host files under their PS2
// names. Sizes, attributes and dates the game asks for come from the host
// files. Every request for another port answers -10.
//
// Card names never reach outside "card0": ".." stops at the card's root, and
// a component the host would read as a device or a drive names nothing. A
// write goes to a temporary file in the work folder beside "card0", which
// replaces the card file once it is flushed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iop/rpc_server.h"

// '?' matches any one character, '*' any run (also none); case-sensitive.
bool matchWildcard(std::string_view pattern, std::string_view name);

class McServer : public Sif::RpcServer {
public:
  static constexpr u32 kMaxFiles = 16;
  static constexpr u32 kCardClusters = 8000;
  static constexpr u32 kClusterSize = 1024;
  static constexpr u64 kCardBytes = u64{kCardClusters} * kClusterSize;

  struct OpenFile {
    bool inUse = false;
    std::filesystem::path path;
    u64 position = 0;
    bool writable = false;
  };
  struct DirEntry {
    std::string name;
    std::filesystem::path path;
    bool isFolder = false;
  };

  // Copies the memory-card folder and clears what an earlier run left in the work folder.
  explicit McServer(std::filesystem::path cardFolder);

  const char* name() const override { return "mcserv"; }
  u32 call(Sif& sif, u32 function, u32 buffer, u32 sendSize) override;

  // The host path of a card name, or nothing when the name cannot name a
  // card entry.
  std::optional<std::filesystem::path> hostPath(std::string_view cardName) const;
  // Clusters left on the card; a walk error is fatal and answers 0.
  u32 freeClusters(Sif& sif) const;
  std::filesystem::path cardRoot() const { return folder / "card0"; }
  std::filesystem::path workFolder() const { return folder / "card0.tmp"; }

  std::filesystem::path folder;
  bool infoReported = false;
  std::vector<OpenFile> files;
  std::vector<DirEntry> listing;
  u64 listingCursor = 0;

private:
  s32 getInfo(Sif& sif, u32 base);
  s32 open(Sif& sif, u32 base);
  s32 close(Sif& sif, u32 base);
  s32 seek(Sif& sif, u32 base);
  s32 read(Sif& sif, u32 base);
  s32 write(Sif& sif, u32 base);
  s32 getDir(Sif& sif, u32 base);
  s32 setInfo(Sif& sif, u32 base);
  s32 remove(Sif& sif, u32 base);
  s32 format(Sif& sif, u32 base);
  s32 freeEntries(Sif& sif, u32 base);
  OpenFile* openFile(u32 descriptor);
};
