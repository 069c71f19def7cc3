#pragma once
// Runs the velmire program as a player would and keeps what it printed.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output
};

inline std::string shellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and keeps its standard output and exit code.
inline ProgramRun runCommand(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the program with the arguments in the folder, standard error discarded.
// Its output goes to a pipe, not a terminal, so it would show its error box:
// it runs without a display.
inline ProgramRun runProgram(const std::vector<std::string>& args,
                             const std::filesystem::path& folder = std::filesystem::current_path()) {
  std::string command = "cd " + shellQuote(folder.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                        shellQuote(VELMIRE_PROGRAM);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " 2>/dev/null </dev/null";
  return runCommand(command);
}

inline std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(VELMIRE_FIXTURE_DIR) / name; }

}  // namespace testing_support
