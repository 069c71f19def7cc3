#pragma once
// The IOP kernel with the R3000 program iop-kernel (tests/fixtures/iop/
// kernel_calls.c) placed and its imports linked: threads and callbacks made
// from its functions, host calls made as IOP code makes them, and the EE
// clock moved by hand. Free of the test framework: the benchmarks use it too.
#include <initializer_list>
#include <string>
#include <vector>

#include "common/types.h"
#include "ee/memory.h"
#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/iop_program.h"

namespace testing_support {

struct IopKernelMachine {
  static constexpr u32 kStackSize = 0x800;

  IopMachine m;
  IopKernel& k = m.iop;
  FlatImage image = FlatImage::read(VELMIRE_FIXTURE_DIR, "iop-kernel");
  bool placed = image.ok() && m.place(image);

  IopKernelMachine() {
    if (placed) k.linkImports(image.base(), static_cast<u32>(image.bytes.size()));
  }

  u32 fn(const std::string& name) const { return image.symbol(name); }
  // A dormant thread running `function`; its index.
  int thread(const std::string& function, s32 priority) {
    return k.createThread(fn(function), kStackSize, priority, 0);
  }
  int started(const std::string& function, s32 priority, u32 a0) {
    const int t = thread(function, priority);
    k.startThread(t, a0, 0);
    return t;
  }

  u64& cycles() { return m.memory->timers.cycles; }
  // Moves the EE clock on and updates the IOP.
  void advance(u64 eeCycles) {
    cycles() += eeCycles;
    k.update();
  }

  // The words the program's functions noted, in order.
  std::vector<u32> trace() {
    const std::vector<u32> count = m.words(fn("trace"), 1);
    if (count.empty()) return {};
    return m.words(fn("trace") + 4, count[0]);
  }
  void setWord(const std::string& symbol, u32 value) { k.write32(fn(symbol), value); }

  // Calls export `number` of `library` as IOP code would, with a0-a3; its v0.
  u32 call(const std::string& library, s32 number, std::initializer_list<u32> args = {}) {
    return callExport(k, library, number, args);
  }

  // The address of the first `jal target` in the code from `from`, 0 when
  // none comes within `words` words.
  u32 jalTo(u32 from, u32 target, u32 words = 64) {
    constexpr u32 kJal = 3u << 26;
    const std::vector<u32> code = m.words(from, words);
    for (u32 i = 0; i < code.size(); ++i) {
      if (code[i] == (kJal | ((target >> 2) & 0x03FFFFFF))) return from + 4 * i;
    }
    return 0;
  }
};

}  // namespace testing_support
