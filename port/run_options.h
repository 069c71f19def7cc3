#pragma once
// The command line of the main program: `velmire [image.iso] [options]`.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "port/input_script.h"

struct MemoryDumpRequest {
  u32 address = 0;  // EE address
  u32 size = 0;     // bytes
  std::filesystem::path file;
};

struct RunOptions {
  std::filesystem::path imagePath;
  u64 maxInstructions = ~u64{0};
  bool headless = false;
  u64 dumpEvery = 0;
  u64 dumpFrom = 0;
  u64 statsEvery = 0;
  std::filesystem::path replayPath;
  std::vector<InputScriptItem> inputScript;
  std::filesystem::path callsPath;
  u64 callsFrom = 0;
  u64 stopFrame = 0;
  bool profile = false;
  std::vector<u32> peeks;
  std::vector<MemoryDumpRequest> memoryDumps;
  std::filesystem::path wavPath;
  int scale = 0;  // 0: the settings' resolution
  bool attackTurn = false;
  bool sprint = false;
  bool textureFilter = false;
  bool software = false;
  bool interpreterOnly = false;
  std::filesystem::path recompileList, recompileOut;
  std::filesystem::path onlyList;
  std::filesystem::path vuBlockSources, vuRecompileOut;
  std::filesystem::path iconOut;
};

enum class CommandLine { kRun, kHelp, kError };

// Reads argv[1] onward, as platform::commandArguments gives them. kHelp: print the usage text and end with exit code 0;
// kError: a value that is no number or overflows its field (message in error).
CommandLine parseCommandLine(const std::vector<std::string_view>& args, RunOptions& options, std::string& error);

// The 24 lines of the usage text, each ended by a line feed.
extern const char* const kUsageText;
