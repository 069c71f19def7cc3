// A VU unit in micro mode: construction and the events that invalidate what
// it has decoded.
#include <bit>
#include <cassert>

#include "ee/vu.h"

VuMicro::VuMicro(VuRegs regs, uint8_t* code, uint32_t codeSize, uint8_t* data, uint32_t dataSize)
    : r_(regs), code_(code), codeSize_(codeSize), data_(data), dataSize_(dataSize) {
  // Addresses wrap by masking: whole pairs of code, whole quadwords of data.
  assert(std::has_single_bit(codeSize) && codeSize >= 8);
  assert(std::has_single_bit(dataSize) && dataSize >= 16);
}

void VuMicro::setRegs(VuRegs regs) { r_ = regs; }

void VuMicro::codeChanged() { ++codeVersion_; }
