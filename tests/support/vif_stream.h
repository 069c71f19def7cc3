#pragma once
// VIF command streams for tests and benchmarks, encoded from the hardware's
// bit layout: a command word is imm in bits 0-15, num in 16-23 and cmd in
// 24-30; UNPACK's cmd is 0x60 | m << 4 | vn << 2 | vl, with flg in bit 15 and
// usn in bit 14 of imm. A VifUnit is a Vif over a test VU unit's memories.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/types.h"
#include "ee/vif.h"
#include "support/vu_unit.h"

namespace vifasm {

constexpr uint32_t command(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) { return cmd << 24 | num << 16 | imm; }

constexpr uint32_t nop() { return command(0x00); }
constexpr uint32_t stcycl(uint32_t cl, uint32_t wl) { return command(0x01, 0, wl << 8 | cl); }
constexpr uint32_t offset(uint32_t ofst) { return command(0x02, 0, ofst); }
constexpr uint32_t base(uint32_t b) { return command(0x03, 0, b); }
constexpr uint32_t itop(uint32_t v) { return command(0x04, 0, v); }
constexpr uint32_t stmod(uint32_t mode) { return command(0x05, 0, mode); }
constexpr uint32_t mark(uint32_t v) { return command(0x07, 0, v); }
constexpr uint32_t mscal(uint32_t pairIndex) { return command(0x14, 0, pairIndex); }
constexpr uint32_t mscalf(uint32_t pairIndex) { return command(0x15, 0, pairIndex); }
constexpr uint32_t mscnt() { return command(0x17); }
constexpr uint32_t stmask() { return command(0x20); }  // one data word follows
constexpr uint32_t strow() { return command(0x30); }   // four data words follow
constexpr uint32_t stcol() { return command(0x31); }
constexpr uint32_t mpg(uint32_t pairs, uint32_t pairIndex) { return command(0x4A, pairs & 0xFF, pairIndex); }
constexpr uint32_t direct(uint32_t quadwords) { return command(0x50, 0, quadwords & 0xFFFF); }

struct Unpack {
  uint32_t vn = 3;  // elements - 1
  uint32_t vl = 0;  // 0: 32 bits, 1: 16, 2: 8, 3: 8 (V4-5 for vn 3)
  uint32_t num = 1;
  uint32_t addr = 0;
  bool usn = false;
  bool flg = false;
  bool masked = false;

  constexpr uint32_t word() const {
    const uint32_t cmd = 0x60 | (masked ? 0x10 : 0) | vn << 2 | vl;
    return command(cmd, num & 0xFF, (flg ? 0x8000u : 0) | (usn ? 0x4000u : 0) | addr);
  }
};

// Words to feed a unit, grouped into quadwords with NOP padding.
struct Stream {
  std::vector<uint32_t> words;

  Stream& add(std::initializer_list<uint32_t> w) {
    words.insert(words.end(), w);
    return *this;
  }
  Stream& add(const std::vector<uint32_t>& w) {
    words.insert(words.end(), w.begin(), w.end());
    return *this;
  }
  // Micro code as MPG data: the code memory bytes of `pairs` pairs from `address`.
  Stream& addCode(const std::vector<uint8_t>& code, uint32_t address, uint32_t pairs) {
    for (uint32_t i = 0; i < pairs * 2; ++i) {
      uint32_t w;
      std::memcpy(&w, code.data() + address + i * 4, 4);
      words.push_back(w);
    }
    return *this;
  }
  // Pads with NOPs to a whole quadword.
  std::vector<u128> quadwords() const {
    std::vector<u128> q((words.size() + 3) / 4);
    std::memset(q.data(), 0, q.size() * sizeof(u128));
    std::memcpy(q.data(), words.data(), words.size() * 4);
    return q;
  }
};

}  // namespace vifasm

namespace testing_support {

// A Vif over a test VU unit: VIF0 with VU0-sized memories or VIF1 with
// VU1-sized ones, XTOP and XITOP reading the unit's TOP and ITOP.
struct VifUnit {
  VuUnit vu;
  Vif vif;

  explicit VifUnit(int unit) : VifUnit(unit, vuasm::Program(sizeFor(unit))) {}
  VifUnit(int unit, const vuasm::Program& program)
      : vu(program, sizeFor(unit)),
        vif(unit, vu.code.data(), static_cast<uint32_t>(vu.code.size()), vu.data.data(), sizeFor(unit), &vu.vu) {
    if (unit == 1) {
      vu.vu.top_ = [this] { return vif.top; };
      vu.vu.itop_ = [this] { return vif.itop; };
    }
  }
  static uint32_t sizeFor(int unit) { return unit == 0 ? VuUnit::kVu0Size : VuUnit::kVu1Size; }

  void feed(const vifasm::Stream& s) {
    const std::vector<u128> q = s.quadwords();
    vif.write(q.data(), static_cast<unsigned>(q.size()));
  }
  void feedByQuadword(const vifasm::Stream& s) {
    for (const u128& q : s.quadwords()) vif.write(&q, 1);
  }
  // Lane k of data memory quadword q.
  uint32_t lane(uint32_t q, uint32_t k) const {
    uint32_t w;
    std::memcpy(&w, vu.data.data() + q * 16 + k * 4, 4);
    return w;
  }
  void fillData(uint32_t value) {
    for (size_t i = 0; i < vu.data.size(); i += 4) std::memcpy(vu.data.data() + i, &value, 4);
  }
};

}  // namespace testing_support
