// Compiles the VU blocks of the tests' micro programs into C++ with the VU
// code generator, as the block compiler tool does, with tables that keep
// both functions of each block.
//
// The blocks of a program are those the run loop looks up: with every block
// compiled, the program's start and every pc a block returns (the pair after
// each branch's delay slot, taken or not, or after a block that ends without
// a branch); with only some compiled, also the pairs reached after 64
// interpreted pairs, which an interpreted run of each starting state finds.
//
// Usage: vu_blocks random <folder> <files>   the random programs, spread over
//                                            vu_blocks_N.cpp and vu_blocks_table.cpp
//        vu_blocks transform <file.cpp>      the vertex transform
//        vu_blocks examples <file.cpp>       the examples of support/vu_block_examples.h
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_types.h"
#include "recomp/vu_block_emitter.h"
#include "support/vu_block_examples.h"
#include "support/vu_random_program.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"
#include "write_source.h"

namespace {

using testing_support::VuUnit;

constexpr uint32_t kPairBytes = 8;
constexpr char kHeader[] =
    "// Written by the recompiler tests' VU block generator.\n#include \"ee/vu_ops.h\"\n"
    "#include \"support/compiled_vu_blocks.h\"\n\n";

struct BlockStart {
  uint32_t pairs = 0;
  bool mixed = false;
};

vu::RawPair pairAt(const VuUnit& unit, uint32_t pc) { return vu::rawPair(unit.code.data(), pc); }

// Where control goes after a branch's delay slot: its static target, and the
// return address of every BAL for JR and JALR.
std::set<uint32_t> branchTargets(const VuUnit& unit, uint32_t branchPc, const std::set<uint32_t>& links) {
  const vu::LowerWord lower = pairAt(unit, branchPc).lower;
  const uint32_t op = lower.opcode();
  if (op == vu::lowerop::kJr || op == vu::lowerop::kJalr) return links;
  const uint32_t target = branchPc + kPairBytes + kPairBytes * static_cast<uint32_t>(lower.simm11());
  return {target & (unit.vu.codeSize_ - 1)};
}

// The starts a run with every block compiled looks up.
std::map<uint32_t, BlockStart> compiledRunStarts(const VuUnit& unit) {
  std::set<uint32_t> links;
  for (uint32_t pc = 0; pc < unit.vu.codeSize_; pc += kPairBytes) {
    const vu::RawPair p = pairAt(unit, pc);
    if (p.branches() && (p.lower.opcode() == vu::lowerop::kBal || p.lower.opcode() == vu::lowerop::kJalr)) {
      links.insert(pc + 2 * kPairBytes);
    }
  }
  std::map<uint32_t, BlockStart> starts;
  std::vector<uint32_t> work = {0};
  while (!work.empty()) {
    const uint32_t start = work.back();
    work.pop_back();
    if (starts.contains(start)) continue;
    const uint32_t pairs = static_cast<uint32_t>(unit.vu.blockLength(start));
    starts[start] = {pairs, false};
    const uint32_t next = (start + kPairBytes * pairs) & (unit.vu.codeSize_ - 1);
    bool ends = false;
    bool always = false;  // B, BAL, JR, JALR: control never falls through
    for (uint32_t k = 0; k < pairs; ++k) {
      const vu::RawPair p = pairAt(unit, start + kPairBytes * k);
      ends = ends || p.upper.eBit();
      if (p.branches() && !ends) {
        for (const uint32_t target : branchTargets(unit, start + kPairBytes * k, links)) work.push_back(target);
        always = p.lower.opcode() < vu::lowerop::kIbeq;
      }
    }
    if (!ends && !always) work.push_back(next);  // a branch not taken, or a block that ends without one
  }
  return starts;
}

// The pairs after a delay slot, where an interpreted run looks up too.
std::set<uint32_t> afterDelaySlots(const VuUnit& unit) {
  std::set<uint32_t> out = {0};
  for (uint32_t pc = 0; pc < unit.vu.codeSize_; pc += kPairBytes) {
    const vu::RawPair p = pairAt(unit, pc);
    if (!p.branches()) continue;
    out.insert((pc + 2 * kPairBytes) & (unit.vu.codeSize_ - 1));
    if (p.lower.opcode() != vu::lowerop::kJr && p.lower.opcode() != vu::lowerop::kJalr) {
      out.insert((pc + kPairBytes + kPairBytes * static_cast<uint32_t>(p.lower.simm11())) & (unit.vu.codeSize_ - 1));
    }
  }
  return out;
}

// Adds the starts an interpreted run of the unit's program from its state
// looks up after 64 interpreted pairs.
bool addLookupsAfterInterpretedPairs(VuUnit& unit, const std::string& what, std::map<uint32_t, BlockStart>& starts) {
  vuBlockCollection().reset("lookups");  // collected, never written
  unit.vu.run(0);
  if (!unit.vu.error_.empty()) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), unit.vu.error_.c_str());
    return false;
  }
  const std::set<uint32_t> skip = afterDelaySlots(unit);
  for (const auto& [hash, block] : vuBlockCollection().blocks()) {
    if (skip.contains(block.start)) continue;
    BlockStart& s = starts[block.start];
    s.pairs = static_cast<uint32_t>(block.words.size() / 2);
    s.mixed = true;
  }
  vuBlockCollection().reset("");
  return true;
}

// One source file: the blocks' functions and the rows of its table.
struct SourceFile {
  std::string code;
  std::string rows;
  std::set<uint64_t> emitted;
};

bool emitBlocks(int program, const VuUnit& unit, const std::map<uint32_t, BlockStart>& starts, SourceFile& file) {
  for (const auto& [start, s] : starts) {
    recomp::VuBlock block{start, {}};
    for (uint32_t i = 0; i < 2 * s.pairs; ++i) {
      uint32_t w;
      std::memcpy(&w, unit.code.data() + start + 4 * i, 4);
      block.words.push_back(w);
    }
    const uint64_t hash = vuBlockWordsHash(block);
    const std::string name = recomp::vuBlockName(start, hash);
    if (file.emitted.insert(hash).second) {
      const std::string text = recomp::emitVuBlock(block, name);
      if (text.empty()) {
        std::fprintf(stderr, "program %d: the block at 0x%04X cannot be compiled\n", program, start);
        return false;
      }
      file.code += text;
    }
    const std::vector<VuMicro::Pair> decoded = recomp::decodeVuBlock(block);
    const bool drops = std::any_of(decoded.begin(), decoded.end(),
                                   [](const VuMicro::Pair& p) { return vu::UpperWord{p.hi}.setsFlags() && !p.flags; });
    file.rows += text::format("  {{{}, {}, {}, 0x{:04X}u, {}u, 0x{:016X}ull, {}, {}_s}},\n", program, s.mixed, drops,
                              start, s.pairs, hash, name, name);
  }
  return true;
}

std::string source(const SourceFile& file, const std::string& tableName) {
  return text::format(
      "{}namespace {{\n\n{}}}  // namespace\n\nnamespace VELMIRE_VU_BLOCK_BUILD {{\n\n"
      "std::vector<CompiledVuBlock> {}() {{\n  return {{\n{}  }};\n}}\n\n}}  // namespace VELMIRE_VU_BLOCK_BUILD\n",
      kHeader, file.code, tableName, file.rows);
}

int randomPrograms(const std::string& folder, int files) {
  std::vector<SourceFile> out(files);
  for (uint32_t index = 0; index < vu_random::kPrograms; ++index) {
    const VuUnit unit(vu_random::program(index), VuUnit::kVu1Size);
    std::map<uint32_t, BlockStart> starts = compiledRunStarts(unit);
    for (uint32_t state = 0; state < vu_random::kStates; ++state) {
      VuUnit run(vu_random::program(index), VuUnit::kVu1Size);
      vu_random::fillState(index, state, run);
      if (!addLookupsAfterInterpretedPairs(run, text::format("random program {}, state {}", index, state), starts)) {
        return 1;
      }
    }
    if (!emitBlocks(static_cast<int>(index), unit, starts, out[index % files])) return 1;
  }
  std::string table = std::string(kHeader) + "namespace VELMIRE_VU_BLOCK_BUILD {\n\n";
  for (int f = 0; f < files; ++f) table += text::format("std::vector<CompiledVuBlock> randomProgramBlocks{}();\n", f);
  table += "\nstd::vector<CompiledVuBlock> randomProgramBlocks() {\n  std::vector<CompiledVuBlock> all;\n";
  for (int f = 0; f < files; ++f) {
    table += text::format("  for (const CompiledVuBlock& b : randomProgramBlocks{}()) all.push_back(b);\n", f);
  }
  table += "  return all;\n}\n\n}  // namespace VELMIRE_VU_BLOCK_BUILD\n";
  for (int f = 0; f < files; ++f) {
    const std::string path = text::format("{}/vu_blocks_{}.cpp", folder, f);
    if (const int rc = writeSource(path.c_str(), source(out[f], text::format("randomProgramBlocks{}", f)))) return rc;
  }
  return writeSource((folder + "/vu_blocks_table.cpp").c_str(), table);
}

int examples(const std::string& path) {
  SourceFile file;
  const std::vector<vu_block_examples::Example> all = vu_block_examples::examples();
  for (size_t e = 0; e < all.size(); ++e) {
    const VuUnit unit(all[e].program, VuUnit::kVu1Size);
    std::map<uint32_t, BlockStart> starts = compiledRunStarts(unit);
    VuUnit run(all[e].program, VuUnit::kVu1Size);
    all[e].state(run);
    if (!addLookupsAfterInterpretedPairs(run, all[e].name, starts)) return 1;
    if (!emitBlocks(static_cast<int>(e), unit, starts, file)) return 1;
  }
  return writeSource(path.c_str(), source(file, "exampleBlocks"));
}

int transform(const std::string& path) {
  const VuUnit unit(vu_transform::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  SourceFile file;
  if (!emitBlocks(-1, unit, compiledRunStarts(unit), file)) return 1;
  return writeSource(path.c_str(), source(file, "transformBlocks"));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "random" && std::atoi(argv[3]) > 0) return randomPrograms(argv[2], std::atoi(argv[3]));
  if (argc == 3 && mode == "transform") return transform(argv[2]);
  if (argc == 3 && mode == "examples") return examples(argv[2]);
  std::fprintf(stderr, "usage: vu_blocks random <folder> <files> | vu_blocks transform|examples <file.cpp>\n");
  return 1;
}
