#pragma once
// The SIF link with its IOP, an EE kernel to send packets through, and IRX
// modules loaded onto it as the module-load server loads them.
#include <string>
#include <vector>

#include "iop/iop_kernel.h"
#include "support/irx_fixture.h"
#include "support/sif_bench.h"

namespace testing_support {

struct IrxBench : SifBench {
  IopKernel& k = *sif.iop;
  std::string message;  // why the last load failed

  IrxBench() = default;
  explicit IrxBench(const std::string& image) : SifBench(image) {}

  bool load(const std::vector<uint8_t>& bytes, const std::string& path = "host:test.irx") {
    message.clear();
    return k.loadModule(bytes, path, message);
  }
  bool load(const IrxFixture& module, const std::string& path) { return load(module.bytes, path); }
  // Where the last module loaded lies.
  u32 base() const { return k.modules.empty() ? 0 : k.modules.back().base; }
  u32 word(u32 address) { return iopWord(address); }
  std::string text(u32 address) { return k.readString(address); }
  // Moves the EE clock on and lets the link and the IOP catch up.
  void advance(u64 eeCycles = 8 * IopKernel::kMinStep) {
    mem.timers.cycles += eeCycles;
    sif.update();
  }
  // The words a module's `trace` holds, its count word first.
  std::vector<u32> trace(u32 traceAddress) {
    std::vector<u32> words;
    for (u32 i = 0, n = word(traceAddress); i < n && i < 64; ++i) words.push_back(word(traceAddress + 4 + 4 * i));
    return words;
  }
};

}  // namespace testing_support
