#pragma once
// R3000 programs of the fixtures (velmire_r3000_program: a flat image with
// its symbol list) run on the IOP interpreter: an IOP of its own, the image
// placed at its address, and calls of its functions that return to a host
// trampoline. Free of the test framework: the benchmarks use it too.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "iop/sif.h"
#include "support/files.h"

namespace testing_support {

// A symbol list of the fixtures: "<hex value> <name>" per line; empty when
// the file is missing.
inline std::map<std::string, u32> readSymbols(const std::filesystem::path& path) {
  std::map<std::string, u32> symbols;
  std::ifstream sym(path);
  std::string line;
  while (std::getline(sym, line)) {
    std::istringstream fields(line);
    std::string address, symbol;
    if (fields >> address >> symbol) symbols[symbol] = static_cast<u32>(std::stoul(address, nullptr, 16));
  }
  return symbols;
}

// Calls export `number` of `library` as IOP code would, with a0-a3; its v0.
inline u32 callExport(IopKernel& k, const std::string& library, s32 number, std::initializer_list<u32> args = {}) {
  const u32 id = k.hleLibraries.at(library).at(number);
  int n = 0;
  for (u32 a : args) k.regs.gpr[static_cast<size_t>(IopRegs::kA0 + n++)] = a;
  k.regs.gpr[IopRegs::kV0] = 0xDEAD;
  k.hle.at(id - 1).function();
  return k.regs.gpr[IopRegs::kV0];
}

// <name>.bin, loaded at its symbol __image_start, and <name>.sym.
struct FlatImage {
  std::vector<uint8_t> bytes;
  std::map<std::string, u32> symbols;

  // Empty when either file is missing.
  static FlatImage read(const std::filesystem::path& folder, const std::string& name) {
    FlatImage image;
    image.bytes = fileBytes(folder / (name + ".bin"));
    image.symbols = readSymbols(folder / (name + ".sym"));
    return image;
  }

  bool ok() const { return !bytes.empty() && symbols.contains("__image_start"); }
  u32 base() const { return symbol("__image_start"); }
  u32 symbol(const std::string& name) const {
    const auto it = symbols.find(name);
    return it == symbols.end() ? 0 : it->second;
  }
};

struct IopMachine {
  static constexpr u32 kStackTop = 0x1FFF00;  // near the top of IOP RAM, above every image

  struct Call {
    bool returned = false;  // reached the return trampoline
    u32 v0 = 0;
    u64 steps = 0;
  };

  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Cpu cpu{*memory};
  Iso9660 disc;
  std::unique_ptr<Sif> link = std::make_unique<Sif>(cpu, disc);
  IopKernel& iop = *link->iop;
  bool returned = false;
  // Code that returns here ends the call.
  u32 returnAddress = iop.addTrampoline("return to the host", [this] {
    returned = true;
    iop.leaveRun = true;
  });

  // Copies the image to its address; false when it does not fit IOP RAM.
  bool place(const FlatImage& image) {
    u8* at = iop.hostBlock(image.base(), static_cast<u32>(image.bytes.size()));
    if (at == nullptr || image.bytes.empty()) return false;
    std::memcpy(at, image.bytes.data(), image.bytes.size());
    return true;
  }

  // Calls the function at `entry` with a0, a fresh register set and a stack,
  // for at most `budget` steps.
  Call call(u32 entry, u32 a0, u64 budget) {
    iop.regs = IopRegs{};
    iop.regs.pc = entry;
    iop.regs.npc = entry + 4;
    iop.regs.gpr[IopRegs::kA0] = a0;
    iop.regs.gpr[IopRegs::kSp] = kStackTop;
    iop.regs.gpr[IopRegs::kRa] = returnAddress;
    returned = false;
    Call result;
    while (!returned && iop.error.empty() && result.steps < budget) result.steps += runIop(iop, budget - result.steps);
    result.returned = returned;
    result.v0 = iop.regs.gpr[IopRegs::kV0];
    return result;
  }

  // `count` words of IOP memory from `address`; empty when they are not one block.
  std::vector<u32> words(u32 address, u32 count) {
    const u8* at = iop.hostBlock(address, 4 * count);
    if (at == nullptr || count == 0) return {};  // no copy from or into an empty range
    std::vector<u32> out(count);
    std::memcpy(out.data(), at, 4 * count);
    return out;
  }
};

}  // namespace testing_support
