// A disc whose boot program makes SIF RPC calls, run headless as a player
// starts it: the stop report lists the SIF lines of the run and the IOP's.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/process.h"

namespace {

using testing_support::fixture;

// The address GNU readelf gives a symbol of the program.
unsigned long symbolAddress(const std::string& elf, const std::string& name) {
  const std::string command =
      testing_support::shellQuote(VELMIRE_READELF) + " -sW " + testing_support::shellQuote(elf) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, symbol;
    if (words >> number >> value >> size >> type >> bind >> visibility >> index >> symbol && symbol == name) {
      return std::stoul(value, nullptr, 16);
    }
  }
  return 0;
}

TEST(ProgramSif, TheStopReportListsTheSifLinesAndTheIop) {
  const testing_support::ProgramRun run = testing_support::runProgram({fixture("sif-rpc.iso").string(), "--headless"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string elf = fixture("sif-rpc.elf").string();
  const unsigned long receive = symbolAddress(elf, "receive");
  const unsigned long padArea = symbolAddress(elf, "padArea");
  ASSERT_NE(receive, 0u);
  ASSERT_NE(padArea, 0u);
  const std::string section = text::format(
      "\n== last SIF commands\n"
      "   INIT_CMD ee buffer 0x{:08X}\n"
      "   RPC_BIND 0x80000701 (sdrdrv)\n"
      "   RPC_CALL 0x80000701 fn 32784 send 12 recv 4\n"
      "   RPC_CALL 0x80000701 fn 32800 send 8 recv 4\n"
      "   RPC_BIND 0x80000100 (padman)\n"
      "   RPC_CALL 0x80000100 fn 1 send 20 recv 32\n"
      "   padPortOpen 0 -> area 0x{:08X}\n"
      // No IOP code runs: no thread, no host function called.
      "\n== IOP\n"
      "   0 instructions, 0 kernel calls\n"
      "   \n",
      receive, padArea);
  EXPECT_NE(run.output.find("== stopped: game exited\n   syscall 0x04\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(section), std::string::npos) << run.output;
}

}  // namespace
