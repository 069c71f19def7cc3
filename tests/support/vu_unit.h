#pragma once
// A VU unit in micro mode for tests: its own registers, code memory filled
// from a vuasm::Program, and zeroed data memory. vf0 holds (0, 0, 0, 1.0) as
// its owners set it.
#include <array>
#include <cstdint>
#include <vector>

#include "ee/vu.h"
#include "support/vu_encoder.h"

namespace testing_support {

// A quadword from its four 32-bit lanes, x first.
inline u128 quadword(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  u128 q{};
  q.uw[0] = x;
  q.uw[1] = y;
  q.uw[2] = z;
  q.uw[3] = w;
  return q;
}

struct VuUnit {
  static constexpr uint32_t kVu0Size = 0x1000;  // VU0: 4 KiB code, 4 KiB data
  static constexpr uint32_t kVu1Size = 0x4000;  // VU1: 16 KiB each

  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
  std::vector<uint8_t> code;
  std::vector<uint8_t> data;
  VuMicro vu;

  explicit VuUnit(const vuasm::Program& program, uint32_t dataSize = kVu0Size)
      : code(program.bytes()),
        data(dataSize),
        vu(VuRegs{vf.data(), vi.data(), &acc}, code.data(), static_cast<uint32_t>(code.size()), data.data(),
           dataSize) {
    vf[0].f[3] = 1.0f;
  }

  // Replaces the code in place, as an upload into code memory does.
  void load(const vuasm::Program& program) { program.copyTo(code.data()); }
};

}  // namespace testing_support
