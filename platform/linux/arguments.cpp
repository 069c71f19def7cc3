/*
 * Linux arguments: argv's bytes copied as they are, argv[0] skipped, and paths built from those
 * bytes without conversion.
 */
#include "platform/arguments.h"

namespace platform {

std::vector<std::string> commandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::filesystem::path argumentPath(std::string_view argument) { return std::filesystem::path(std::string(argument)); }

}  // namespace platform
