#pragma once
// sox as the sound tests' outside reference: its path from sound-tools.txt
// and the figures of its `stat` effect on raw 48 kHz 16-bit samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/reference_tools.h"

namespace testing_support {

// A path from sound-tools.txt ("sox", "ffmpeg").
inline std::string soundTool(const std::string& name) { return listedTool(fixture("sound-tools.txt"), name); }

// One figure of `sox ... -n <effects> stat` ("Rough   frequency", "Maximum amplitude", ...).
inline double soxStat(const std::filesystem::path& raw, int channels, const std::string& effects,
                      const std::string& name) {
  const std::string out = commandOutput(shellQuote(soundTool("sox")) + " -t raw -r 48000 -e signed -b 16 -c " +
                                        std::to_string(channels) + " " + shellQuote(raw.string()) + " -n " + effects +
                                        " stat 2>&1");
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(name + ":")) return std::stod(line.substr(line.find(':') + 1));
  }
  ADD_FAILURE() << "sox stat gave no " << name << ":\n" << out;
  return NAN;
}

}  // namespace testing_support
