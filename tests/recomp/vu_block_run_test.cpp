// Compiled VU blocks against the interpreter: random micro programs run from
// equal states interpreted (with no blocks), on the blocks' slow functions,
// on their fast functions, and mixed (only the blocks the run loop looks up
// after 64 interpreted pairs, so that they are entered with flag writes, Q
// and P pending), each with both builds of the generated code. And the
// vertex transform uploaded through VIF1, with and without its blocks,
// against the plain math.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "ee/memory.h"
#include "ee/vu_blocks.h"
#include "ee/vu_rounding.h"
#include "ee/vu_types.h"
#include "gs/graphics.h"
#include "support/compiled_vu_blocks.h"
#include "support/dma_recorders.h"
#include "support/vu_block_examples.h"
#include "support/vif_stream.h"
#include "support/vu_random_program.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

using testing_support::VuUnit;

// 0xF << 6 is 0x3C0. When a run may have lost flag writes, difference() masks these bits out of
// the status register, because the two runs then need not have gathered the same sticky flags.
constexpr uint32_t kStickyBits = 0xF << 6;  // status bits 6-9, which the MAC flags feed

// The blocks a run finds registered, for one test scope.
class RegisteredBlocks {
public:
  // The lambda holds its own copy of `entries`, and it overwrites `out` with that copy each time
  // the run asks for blocks.
  explicit RegisteredBlocks(std::vector<VuBlockEntry> entries) {
    setVuBlockProvider([entries](std::vector<VuBlockEntry>& out) { out = entries; });
  }
  // Clearing the provider here keeps a later run in the same test from finding this scope's
  // blocks. Copying is deleted so that no second object can clear a provider that is still in use.
  ~RegisteredBlocks() { setVuBlockProvider(nullptr); }
  RegisteredBlocks(const RegisteredBlocks&) = delete;
  RegisteredBlocks& operator=(const RegisteredBlocks&) = delete;
};

// kInterpreted registers no blocks. kSlow and kFast pick one of each block's two functions. kMixed
// registers only the blocks marked `mixed`, and routes each one through a counting entry.
enum class Mode { kInterpreted, kSlow, kFast, kMixed };

// Gives the name SCOPED_TRACE prints for a mode. The empty string after the switch is reached only
// for a value outside the enum.
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::kInterpreted: return "interpreted";
    case Mode::kSlow: return "slow functions";
    case Mode::kFast: return "fast functions";
    case Mode::kMixed: return "mixed";
  }
  return "";
}

// Mixed runs enter their blocks through these: they count the entries with
// flag writes, a Q result or a P result pending, which the blocks must take
// over from the interpreter.
struct PendingAtEntry {
  // These counts add up over a whole test. Each test that checks them resets the struct to zero
  // first.
  int flags = 0, q = 0, p = 0;
};
PendingAtEntry pendingAtEntry;
// Each of the 256 slots pairs one counting entry in kWatchedEntries with the real block stored at
// the same index in watchedBlocks. A later kMixed call to entriesFor overwrites the slots.
constexpr size_t kWatched = 256;
std::array<VuBlockFn, kWatched> watchedBlocks{};

// VuBlockFn is a plain function pointer and cannot carry state, so the slot index is a template
// argument. The function counts a pending flag write if any pending flag slot is valid, and counts
// Q or P if its delay is above zero. It then calls the real block and returns that block's result.
template <size_t kIndex>
uint32_t watchedEntry(VuMicro& m) {
  const auto valid = [](const VuMicro::FlagSlot& s) { return s.valid; };
  pendingAtEntry.flags += std::any_of(m.pendingFlags_.begin(), m.pendingFlags_.end(), valid);
  pendingAtEntry.q += m.qDelay_ > 0;
  pendingAtEntry.p += m.pDelay_ > 0;
  return watchedBlocks[kIndex](m);
}

// Expands the pack at compile time into the 256 pointers &watchedEntry<0> through
// &watchedEntry<255>.
template <size_t... kIndex>
constexpr std::array<VuBlockFn, kWatched> watchedEntries(std::index_sequence<kIndex...>) {
  return {&watchedEntry<kIndex>...};
}
constexpr std::array<VuBlockFn, kWatched> kWatchedEntries = watchedEntries(std::make_index_sequence<kWatched>());

// Keeps only the blocks of `program`: none for kInterpreted, and only those marked `mixed` for
// kMixed. In kMixed the k-th kept block's function goes into watchedBlocks[k], and the entry gets
// counting function k instead. A mixed block past the 256th keeps its own function and is not
// counted.
std::vector<VuBlockEntry> entriesFor(const std::vector<CompiledVuBlock>& blocks, int program, Mode mode) {
  std::vector<VuBlockEntry> out;
  for (const CompiledVuBlock& b : blocks) {
    if (b.program != program || mode == Mode::kInterpreted || (mode == Mode::kMixed && !b.mixed)) continue;
    VuBlockFn fn = mode == Mode::kSlow ? b.slow : b.fast;
    if (mode == Mode::kMixed && out.size() < kWatched) {
      watchedBlocks[out.size()] = fn;
      fn = kWatchedEntries[out.size()];
    }
    out.push_back({b.start, b.pairs, b.hash, fn});
  }
  // Applies to every mode, not only kMixed, since kMixed is the one that needs a slot per block.
  EXPECT_LE(out.size(), kWatched) << "blocks of one program";
  return out;
}

// Everything a program leaves behind.
struct Outcome {
  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
  std::vector<uint8_t> data;
  uint32_t p = 0, pendingQ = 0, pendingP = 0, endPc = 0;
  uint64_t cycle = 0, instructions = 0;
  int qDelay = 0, pDelay = 0;
  std::vector<uint32_t> kicks;
  std::string error;
  bool interpreterDropsFlags = false;  // some decoded pair's flags were dropped
  int lookups = 0, hits = 0;           // block starts looked up, and found compiled
};

using State = std::function<void(VuUnit&)>;

// The run builds a fresh VU1-sized unit and applies `state`, then runs from pc 0 and copies the
// results out. `registered` is declared first, so it is destroyed last: the provider stays in
// place for the unit's whole life.
Outcome run(const vuasm::Program& program, const State& state, const std::vector<VuBlockEntry>& entries) {
  const RegisteredBlocks registered(entries);
  VuUnit unit(program, VuUnit::kVu1Size);
  state(unit);
  Outcome o;
  // Records each XGKICK address in order. difference() compares the two lists as a whole.
  unit.vu.xgkick_ = [&o](uint32_t address) { o.kicks.push_back(address); };
  unit.vu.run(0);
  o.vf = unit.vf;
  o.vi = unit.vi;
  o.acc = unit.acc;
  o.data = unit.data;
  const VuMicro& m = unit.vu;
  o.p = m.p_;
  o.pendingQ = m.pendingQ_;
  o.pendingP = m.pendingP_;
  o.endPc = m.endPc_;
  o.cycle = m.cycle_;
  o.instructions = m.instructions;
  o.qDelay = m.qDelay_;
  o.pDelay = m.pDelay_;
  o.error = m.error_;
  // Only pairs decoded for the current codeVersion_ count. Such a pair drops flags when its upper
  // word sets flags but its decoded `flags` is false.
  for (const VuMicro::Pair& p : m.pairs_) {
    if (p.generation == m.codeVersion_ && vu::UpperWord{p.hi}.setsFlags() && !p.flags) o.interpreterDropsFlags = true;
  }
  // A slot of the current code version is one block start that was looked up. It counts as a hit
  // only when a compiled function was found for it.
  for (const VuMicro::BlockSlot& slot : m.blockCache_) {
    if (slot.version != m.codeVersion_) continue;
    ++o.lookups;
    if (slot.fn != nullptr) ++o.hits;
  }
  return o;
}

// Prints the four 32-bit lanes in hex, lane 0 first.
std::string lanes(const u128& q) { return text::format("{:08X} {:08X} {:08X} {:08X}", q.uw[0], q.uw[1], q.uw[2], q.uw[3]); }

// The first difference between two outcomes, or nothing.
std::string difference(const Outcome& a, const Outcome& b, bool sticky) {
  for (int k = 0; k < 32; ++k) {
    if (std::memcmp(&a.vf[k], &b.vf[k], 16) != 0) return text::format("vf{}: {} / {}", k, lanes(a.vf[k]), lanes(b.vf[k]));
  }
  for (int k = 0; k < 32; ++k) {
    // When `sticky` is false the status register is compared under ~0x3C0, which is 0xFFFFFC3F.
    // Every other register is compared whole.
    const uint32_t mask = k == vu::kViStatus && !sticky ? ~kStickyBits : ~0u;
    if ((a.vi[k] & mask) != (b.vi[k] & mask)) return text::format("vi{}: {:08X} / {:08X}", k, a.vi[k], b.vi[k]);
  }
  if (std::memcmp(&a.acc, &b.acc, 16) != 0) return text::format("acc: {} / {}", lanes(a.acc), lanes(b.acc));
  for (size_t i = 0; i < a.data.size(); i += 4) {
    if (std::memcmp(&a.data[i], &b.data[i], 4) != 0) return text::format("data at 0x{:04X}", i);
  }
  // Returns an empty string for equal values, so the loop below stops at the first non-empty
  // result. The delays are cast so that all eight values share one signature.
  const auto number = [](const char* what, uint64_t x, uint64_t y) {
    return x == y ? std::string() : text::format("{}: {} / {}", what, x, y);
  };
  for (const std::string& d :
       {number("p_", a.p, b.p), number("pendingQ_", a.pendingQ, b.pendingQ), number("pendingP_", a.pendingP, b.pendingP),
        number("endPc_", a.endPc, b.endPc), number("cycle_", a.cycle, b.cycle),
        number("instructions", a.instructions, b.instructions), number("qDelay_", static_cast<uint64_t>(a.qDelay), static_cast<uint64_t>(b.qDelay)),
        number("pDelay_", static_cast<uint64_t>(a.pDelay), static_cast<uint64_t>(b.pDelay))}) {
    if (!d.empty()) return d;
  }
  if (a.kicks != b.kicks) return "XGKICK calls";
  if (a.error != b.error) return "error_: " + a.error + " / " + b.error;
  return {};
}

struct Build {
  const char* name;
  std::vector<CompiledVuBlock> (*blocks)();
};
// The same random programs are compiled by two builds of the generated code, and each build is
// checked against the interpreter.
constexpr Build kBuilds[] = {{"plain build", &vu_blocks_plain::randomProgramBlocks},
                             {"FMA build", &vu_blocks_fma::randomProgramBlocks}};

// For each build, program and starting state, the interpreted run is the reference. Then each of
// the three compiled modes must leave the same outcome.
TEST(VuBlockRun, RandomProgramsRunAlikeInterpretedOnSlowAndFastFunctionsAndMixed) {
  int stickyCompared = 0, mixedHits = 0, runs = 0;
  pendingAtEntry = {};
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.name);
    const std::vector<CompiledVuBlock> blocks = build.blocks();
    for (uint32_t index = 0; index < vu_random::kPrograms; ++index) {
      const int program = static_cast<int>(index);
      for (uint32_t state = 0; state < vu_random::kStates; ++state) {
        SCOPED_TRACE(text::format("random program {}, state {}", index, state));
        const vuasm::Program code = vu_random::program(index);
        const State fill = [&](VuUnit& u) { vu_random::fillState(index, state, u); };
        const Outcome interpreted = run(code, fill, {});
        ASSERT_EQ(interpreted.error, "");
        bool blocksDropFlags = false;
        // A block of this program that drops flag writes also rules out comparing the sticky bits.
        for (const CompiledVuBlock& b : blocks) blocksDropFlags |= b.program == program && b.dropsFlags;
        // The sticky bits count every flag write the decode keeps.
        const bool sticky = !interpreted.interpreterDropsFlags && !blocksDropFlags;
        // Counts the runs whose sticky bits were compared, for the share checked at the end.
        stickyCompared += sticky;
        ++runs;
        for (const Mode mode : {Mode::kSlow, Mode::kFast, Mode::kMixed}) {
          SCOPED_TRACE(modeName(mode));
          const Outcome compiled = run(code, fill, entriesFor(blocks, program, mode));
          EXPECT_EQ(difference(interpreted, compiled, sticky), "");
          if (mode == Mode::kMixed) {
            // Mixed runs register only the mixed blocks, so not every lookup can hit. Their hits
            // are only summed across runs.
            mixedHits += compiled.hits;
          } else {
            // With every block of the program registered, each start the run loop looked up must
            // have found its block.
            EXPECT_EQ(compiled.hits, compiled.lookups) << "every block start looked up has its block";
            EXPECT_GT(compiled.hits, 0);
          }
        }
      }
    }
  }
  EXPECT_GT(mixedHits, 0) << "blocks entered after 64 interpreted pairs";
  // Flags and Q pending at a mixed entry: the examples.
  EXPECT_GT(pendingAtEntry.p, 0) << "mixed entries with a P result pending";
  // At least one run in five must be compared with its sticky bits: for 100 runs, stickyCompared
  // must be 20 or more.
  EXPECT_GE(stickyCompared * 5, runs) << "programs compared with their sticky flags: " << stickyCompared;
}

// An example's index in the list is also its program number for entriesFor. Here sticky bits are
// always compared, since the interpreted run must not drop flags.
TEST(VuBlockRun, TheExamplesRunAlikeOnSlowAndFastFunctions) {
  const std::vector<vu_block_examples::Example> examples = vu_block_examples::examples();
  pendingAtEntry = {};
  for (const Build& build : {Build{"plain build", &vu_blocks_plain::exampleBlocks},
                             Build{"FMA build", &vu_blocks_fma::exampleBlocks}}) {
    const std::vector<CompiledVuBlock> blocks = build.blocks();
    for (size_t e = 0; e < examples.size(); ++e) {
      SCOPED_TRACE(text::format("{}: {}", build.name, examples[e].name));
      const Outcome interpreted = run(examples[e].program, examples[e].state, {});
      ASSERT_EQ(interpreted.error, "");
      ASSERT_FALSE(interpreted.interpreterDropsFlags);
      for (const Mode mode : {Mode::kSlow, Mode::kFast}) {
        SCOPED_TRACE(modeName(mode));
        const Outcome compiled = run(examples[e].program, examples[e].state, entriesFor(blocks, static_cast<int>(e), mode));
        EXPECT_EQ(difference(interpreted, compiled, true), "");
        EXPECT_EQ(compiled.hits, compiled.lookups);
        EXPECT_GT(compiled.hits, 0);
      }
      // Those with blocks the run loop enters after interpreting.
      const std::vector<VuBlockEntry> mixed = entriesFor(blocks, static_cast<int>(e), Mode::kMixed);
      if (!mixed.empty()) {
        SCOPED_TRACE(modeName(Mode::kMixed));
        const Outcome compiled = run(examples[e].program, examples[e].state, mixed);
        EXPECT_EQ(difference(interpreted, compiled, true), "");
        EXPECT_GT(compiled.hits, 0);
      }
    }
  }
  // pendingAtEntry was reset at the start of this test, so these counts come from the examples'
  // mixed runs alone.
  EXPECT_GT(pendingAtEntry.flags, 0) << "mixed entries with flag writes pending";
  EXPECT_GT(pendingAtEntry.q, 0) << "mixed entries with a Q result pending";
}

// The transform through the graphics hub: MPG, UNPACK of the matrix and the
// vertices and MSCAL from one DMA chain on channel 1.
struct TransformRun {
  std::vector<vu_transform::Fixed> results;
  uint64_t instructions = 0;
  uint64_t cycle = 0;
  std::string error;
  int hits = 0;
};

// Builds one VIF stream: STCYCL and MPG put the program's code at address 0, UNPACKs copy the
// matrix and then the vertices, and MSCAL starts the program. It wraps the stream in a CNT tag and
// an END tag in RAM and starts VIF1's channel from there. Reading VU1 data memory back then yields
// the results.
TransformRun runTransform(const std::vector<VuBlockEntry>& entries) {
  namespace vt = vu_transform;
  using testing_support::dmaTag;
  const RegisteredBlocks registered(entries);
  Memory m;
  Graphics g{m};
  m.graphics = &g;

  std::vector<uint8_t> data(VuUnit::kVu1Size);
  vt::fillData(data.data());
  const std::vector<uint8_t> code = vt::program(VuUnit::kVu1Size).bytes();
  // Each VU pair takes 8 bytes, so the code size in pairs is kEndPc / 8.
  const uint32_t codePairs = vt::kEndPc / 8;
  vifasm::Stream s;
  s.add({vifasm::stcycl(4, 4), vifasm::mpg(codePairs, 0)}).addCode(code, 0, codePairs);
  // At most 256 quadwords an UNPACK.
  constexpr uint32_t kPerUnpack = 200;
  // Copies `quadwords` quadwords from the prepared image `data` into the stream. The address is in
  // quadwords, and times 16 gives the byte offset, so VU1 memory ends up matching `data` there.
  const auto unpack = [&](uint32_t address, uint32_t quadwords) {
    s.add({vifasm::Unpack{.vn = 3, .vl = 0, .num = quadwords, .addr = address}.word()});
    std::vector<uint32_t> words(quadwords * 4);
    std::memcpy(words.data(), data.data() + address * 16, words.size() * 4);
    s.add(words);
  };
  unpack(vt::kMatrix, 4);
  // The vertices go up in chunks of 200 quadwords, starting at kInput, 200, 400 and so on past it.
  for (uint32_t at = vt::kInput; at < vt::kInput + vt::kVertices; at += kPerUnpack) unpack(at, kPerUnpack);
  s.add({vifasm::mscal(0)});
  const std::vector<u128> q = s.quadwords();

  // The chain sits at RAM offset 0x10000: the CNT tag, then q.size() quadwords of stream, then the
  // END tag at 0x10000 + 16 + q.size() * 16.
  constexpr uint32_t kChain = 0x10000;
  u128 tag{};
  tag.ud[0] = dmaTag(DmaTagId::kCnt, static_cast<uint32_t>(q.size()));
  std::memcpy(m.ram.data() + kChain, &tag, 16);
  std::memcpy(m.ram.data() + kChain + 16, q.data(), q.size() * 16);
  tag.ud[0] = dmaTag(DmaTagId::kEnd, 0);
  std::memcpy(m.ram.data() + kChain + 16 + q.size() * 16, &tag, 16);
  constexpr uint32_t kVif1Channel = 0x10009000;
  m.write<uint32_t>(kVif1Channel + 0x30, kChain);  // TADR
  m.write<uint32_t>(kVif1Channel + 0x00, 0x105);   // CHCR: start a chain from memory

  TransformRun out;
  // Output vertex i, lane l is read at kVu1Data + (kOutput + i) * 16 + l * 4. For example, i = 2
  // and l = 1 gives kVu1Data + (kOutput + 2) * 16 + 4.
  constexpr uint32_t kVu1Data = 0x1100C000;
  for (uint32_t i = 0; i < vt::kVertices; ++i) {
    vt::Fixed r;
    for (uint32_t lane = 0; lane < 4; ++lane) {
      r[lane] = static_cast<int32_t>(m.read<uint32_t>(kVu1Data + (vt::kOutput + i) * 16 + lane * 4));  // drains VU1
    }
    out.results.push_back(r);
  }
  out.instructions = g.vu1.instructions;
  out.cycle = g.vu1.cycle_;
  out.error = g.vu1.error_ + g.vif1.error;
  // Counts every slot that holds a function, whatever its code version.
  for (const VuMicro::BlockSlot& slot : g.vu1.blockCache_) out.hits += slot.fn != nullptr;
  // `g` is destroyed before `m`, so the pointer to it is cleared first.
  m.graphics = nullptr;
  return out;
}

// The reference values are computed in plain C++ while a TowardZeroRounding object is alive in the
// inner scope. The interpreted run must match them and execute exactly kPairs instructions. Each
// build's slow and fast blocks must then match the interpreted results, instruction count and
// cycle.
TEST(VuBlockRun, TheTransformThroughVif1RunsAlikeWithItsBlocks) {
  namespace vt = vu_transform;
  std::vector<vt::Fixed> plain(vt::kVertices);
  {
    const TowardZeroRounding rounding;
    for (uint32_t i = 0; i < vt::kVertices; ++i) plain[i] = vt::transform(vt::vertex(i));
  }
  const TransformRun interpreted = runTransform({});
  ASSERT_EQ(interpreted.error, "");
  EXPECT_EQ(interpreted.results, plain);
  EXPECT_EQ(interpreted.instructions, vt::kPairs);
  for (const Build& build : {Build{"plain build", &vu_blocks_plain::transformBlocks},
                             Build{"FMA build", &vu_blocks_fma::transformBlocks}}) {
    for (const Mode mode : {Mode::kSlow, Mode::kFast}) {
      SCOPED_TRACE(text::format("{}, {}", build.name, modeName(mode)));
      // Selecting with program -1 registers only the blocks whose program is -1.
      const TransformRun compiled = runTransform(entriesFor(build.blocks(), -1, mode));
      EXPECT_EQ(compiled.error, "");
      EXPECT_EQ(compiled.hits, 3) << "the start, the loop and the end";
      EXPECT_EQ(compiled.results, plain);
      EXPECT_EQ(compiled.instructions, interpreted.instructions);
      EXPECT_EQ(compiled.cycle, interpreted.cycle);
    }
  }
}

}  // namespace
