#pragma once
// IRX modules of the fixtures (velmire_irx_module): the module file, its
// symbols as offsets from its base, and the loadable bytes of the same
// sources linked at 0x240C0, which a loader placing the module there must
// reproduce. Free of the test framework: the benchmarks use it too.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/types.h"
#include "support/files.h"
#include "support/iop_program.h"

namespace testing_support {

struct IrxFixture {
  static constexpr u32 kRelinkBase = 0x240C0;

  std::string name;
  std::vector<uint8_t> bytes;
  std::map<std::string, u32> symbols;

  static IrxFixture read(const std::string& name) {
    const std::filesystem::path folder = VELMIRE_FIXTURE_DIR;
    return {name, fileBytes(folder / (name + ".irx")), readSymbols(folder / (name + ".sym"))};
  }

  bool ok() const { return !bytes.empty() && symbols.contains("_start"); }
  // The symbol's offset in the module; 0 when it has none.
  u32 offset(const std::string& symbol) const {
    const auto it = symbols.find(symbol);
    return it == symbols.end() ? 0 : it->second;
  }

  // The file part of the loadable segment of <name>-240c0.elf, read as the
  // ELF format lays it out; empty when the file is missing or has none.
  std::vector<uint8_t> relinked() const {
    constexpr uint32_t kLoadable = 1;
    const std::vector<uint8_t> elf = fileBytes(std::filesystem::path(VELMIRE_FIXTURE_DIR) / (name + "-240c0.elf"));
    auto field = [&](size_t at, size_t width) {
      uint32_t value = 0;
      if (at + width <= elf.size()) std::memcpy(&value, &elf[at], width);
      return value;
    };
    const uint32_t table = field(28, 4), entrySize = field(42, 2), count = field(44, 2);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t header = table + size_t{i} * entrySize;
      if (field(header, 4) != kLoadable) continue;
      const size_t offset = field(header + 4, 4), size = field(header + 16, 4);
      if (offset + size > elf.size()) return {};
      return {elf.begin() + static_cast<long>(offset), elf.begin() + static_cast<long>(offset + size)};
    }
    return {};
  }
};

}  // namespace testing_support
