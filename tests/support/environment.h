#pragma once
// Environment variables cleared for one test scope and put back at its end.
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ClearedEnvironment {
public:
  explicit ClearedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~ClearedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  ClearedEnvironment(const ClearedEnvironment&) = delete;
  ClearedEnvironment& operator=(const ClearedEnvironment&) = delete;

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// VELMIRE_GSMEM set for one scope: a renderer made inside it draws every
// primitive on the GS-memory path, as the tests of that path want.
class GsMemoryPathForced {
public:
  GsMemoryPathForced() { setenv("VELMIRE_GSMEM", "1", 1); }

private:
  ClearedEnvironment cleared_{"VELMIRE_GSMEM"};
};

}  // namespace testing_support
