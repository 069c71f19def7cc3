#pragma once
// Small IRX module files written field by field, for the loader's cases
// that the linker never makes: bad headers, chosen relocation entries,
// sections pointing past the file. The layout: the ELF header, two program
// headers (module information, loadable image), the module information, the
// code, each relocation section's entries, then the section headers (a null
// one, then one per relocation section).
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

struct IrxBuilder {
  static constexpr uint32_t kReturnZero[2] = {0x03E00008, 0x00001021};  // jr ra; addu v0, zero, zero
  static constexpr uint32_t kHeaderSize = 52;
  static constexpr uint32_t kProgramHeaderSize = 32;
  static constexpr uint32_t kSectionHeaderSize = 40;
  static constexpr uint32_t kInfoOffset = kHeaderSize + 2 * kProgramHeaderSize;
  static constexpr uint32_t kCodeOffset = kInfoOffset + 16;
  // Where the loadable program header's fields lie in the file.
  static constexpr uint32_t kLoadFileOffset = kHeaderSize + kProgramHeaderSize + 4;
  static constexpr uint32_t kLoadFileSize = kHeaderSize + kProgramHeaderSize + 16;
  static constexpr uint32_t kLoadMemorySize = kHeaderSize + kProgramHeaderSize + 20;

  using Entry = std::pair<uint32_t, uint32_t>;  // offset, type

  std::vector<uint32_t> code{kReturnZero[0], kReturnZero[1]};  // the start routine at 0
  std::optional<uint32_t> memorySize;                         // the code's size unless set
  bool moduleInfo = true;
  uint32_t entry = 0;
  std::vector<std::vector<Entry>> relocations;  // one section each
  // A section size of its own (in bytes) for the last relocation section.
  std::optional<uint32_t> lastSectionSize;

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> out(kCodeOffset, 0);
    const uint32_t codeBytes = static_cast<uint32_t>(4 * code.size());
    for (uint32_t w : code) put(out, static_cast<uint32_t>(out.size()), w);
    const uint32_t sectionTable = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kSectionHeaderSize * (1 + relocations.size()), 0);
    for (size_t i = 0; i < relocations.size(); ++i) {
      const uint32_t header = sectionTable + kSectionHeaderSize * static_cast<uint32_t>(i + 1);
      const bool last = i + 1 == relocations.size();
      put(out, header + 4, 9);
      put(out, header + 16, static_cast<uint32_t>(out.size()));
      put(out, header + 20, last && lastSectionSize ? *lastSectionSize : static_cast<uint32_t>(8 * relocations[i].size()));
      for (const auto& [offset, type] : relocations[i]) {
        put(out, static_cast<uint32_t>(out.size()), offset);
        put(out, static_cast<uint32_t>(out.size()), type);
      }
    }

    put(out, 0, 0x464C457F);
    out[4] = 1;  // 32-bit
    out[5] = 1;  // little-endian
    out[6] = 1;
    put16(out, 16, 0xFF80);
    put16(out, 18, 8);  // MIPS
    put(out, 28, kHeaderSize);
    put(out, 32, sectionTable);
    put16(out, 42, kProgramHeaderSize);
    put16(out, 44, 2);
    put16(out, 46, kSectionHeaderSize);
    put16(out, 48, static_cast<uint16_t>(1 + relocations.size()));
    const uint32_t info = kHeaderSize, load = kHeaderSize + kProgramHeaderSize;
    put(out, info, moduleInfo ? 0x70000080 : 0);
    put(out, info + 4, kInfoOffset);
    put(out, load, 1);
    put(out, load + 4, kCodeOffset);
    put(out, load + 16, codeBytes);
    put(out, load + 20, memorySize.value_or(codeBytes));
    put(out, kInfoOffset, 0xFFFFFFFF);
    put(out, kInfoOffset + 4, entry);
    put(out, kInfoOffset + 8, 0);
    return out;
  }

  static void put(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    if (out.size() < at + 4) out.resize(at + 4, 0);
    std::memcpy(&out[at], &value, 4);
  }
  static void put16(std::vector<uint8_t>& out, uint32_t at, uint16_t value) { std::memcpy(&out[at], &value, 2); }
};

}  // namespace testing_support
