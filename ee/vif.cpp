// The VIF command loop and every command but UNPACK's work: the FIFO, the
// register commands, MPG, the program starts with VIF1's double buffer, and
// DIRECT.
#include "ee/vif.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/format.h"
#include "ee/vif_unpack.h"
#include "ee/vu.h"

namespace {

constexpr size_t kWordsPerQuadword = sizeof(u128) / sizeof(u32);
constexpr u32 kPairBytes = 8;  // one micro instruction pair: lower word, then upper word
constexpr u32 kTenBits = 0x3FF;  // BASE, OFST, ITOPS

u32 wordAt(const u8* bytes, size_t index) {
  u32 w;
  std::memcpy(&w, bytes + index * sizeof(u32), sizeof(w));
  return w;
}

}  // namespace

// One command: how many data words it takes and what it does with them.
struct VifCommands {
  using Size = size_t (*)(const Vif&, vif::Code);
  using Run = void (*)(Vif&, vif::Code, const u8* data);
  struct Row {
    u32 cmd;
    Size size;
    Run run;
  };

  template <size_t kWords>
  static size_t fixed(const Vif&, vif::Code) { return kWords; }
  static size_t mpgWords(const Vif&, vif::Code c) { return size_t{2} * vif::countOf(c.num(), vif::kNumZero); }
  static size_t directWords(const Vif&, vif::Code c) {
    return kWordsPerQuadword * vif::countOf(c.imm(), vif::kImmZero);
  }

  static void nothing(Vif&, vif::Code, const u8*) {}
  static void stcycl(Vif& v, vif::Code c, const u8*) {
    v.cl = c.imm() & 0xFF;
    v.wl = c.imm() >> 8;
  }
  static void offset(Vif& v, vif::Code c, const u8*) {
    v.ofst = c.imm() & kTenBits;
    v.dbf = 0;
    v.tops = v.base;
  }
  static void base(Vif& v, vif::Code c, const u8*) { v.base = c.imm() & kTenBits; }
  static void itop(Vif& v, vif::Code c, const u8*) { v.itops = c.imm() & kTenBits; }
  static void stmod(Vif& v, vif::Code c, const u8*) { v.mode = c.imm() & 3; }
  static void mark(Vif& v, vif::Code c, const u8*) { v.mark = c.imm(); }
  static void stmask(Vif& v, vif::Code, const u8* data) { v.mask = wordAt(data, 0); }
  static void strow(Vif& v, vif::Code, const u8* data) {
    for (size_t k = 0; k < v.row.size(); ++k) v.row[k] = wordAt(data, k);
  }
  static void stcol(Vif& v, vif::Code, const u8* data) {
    for (size_t k = 0; k < v.col.size(); ++k) v.col[k] = wordAt(data, k);
  }
  static void mscal(Vif& v, vif::Code c, const u8*) { startProgram(v, c.imm() * kPairBytes); }
  static void mscnt(Vif& v, vif::Code, const u8*) { startProgram(v, v.micro->endPc_); }

  // Pairs go to code memory in order from imm, wrapping at its end.
  static void mpg(Vif& v, vif::Code c, const u8* data) {
    const u32 pairs = vif::countOf(c.num(), vif::kNumZero);
    for (u32 i = 0; i < pairs; ++i) {
      const u32 at = ((c.imm() + i) * kPairBytes) & (v.codeSize - 1);
      std::memcpy(v.codeMemory + at, data + size_t{i} * kPairBytes, kPairBytes);
    }
    v.micro->codeChanged();
  }

  static void direct(Vif& v, vif::Code c, const u8* data) {
    if (!v.direct) return;
    const u32 quadwords = vif::countOf(c.imm(), vif::kImmZero);
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(u128) == 0) {
      v.direct(reinterpret_cast<const u128*>(data), quadwords);
      return;
    }
    v.directCopy_.resize(quadwords);
    std::memcpy(v.directCopy_.data(), data, size_t{quadwords} * sizeof(u128));
    v.direct(v.directCopy_.data(), quadwords);
  }

  static size_t unpackWords(const Vif& v, vif::Code c) { return vif::unpackWords(v, c); }
  static void unpack(Vif& v, vif::Code c, const u8* data) { vif::unpack(v, c, data); }

  // VIF1 moves its double buffer on: TOP takes TOPS and TOPS flips between
  // BASE + OFST and BASE. The program runs to its end before the next command.
  static void startProgram(Vif& v, u32 address) {
    if (v.unit == 1) {
      v.top = v.tops;
      v.itop = v.itops;
      const u32 d = v.dbf;
      v.dbf = d ^ 1;
      v.tops = d == 0 ? v.base + v.ofst : v.base;
    }
    ++v.programs;
    VuMicro& vu = *v.micro;
    // VU0's registers are the EE's; a machine not yet wired has none.
    if (vu.r_.vf == nullptr) {
      v.error = text::format("VU{} micro: no register file", v.unit);
      return;
    }
    vu.run(address);
    if (!vu.error_.empty() && v.error.empty()) v.error = text::format("VU{} micro: {}", v.unit, vu.error_);
  }

  static constexpr Row kRows[] = {
      {vif::kNop, fixed<0>, nothing},       {vif::kStcycl, fixed<0>, stcycl},
      {vif::kOffset, fixed<0>, offset},     {vif::kBase, fixed<0>, base},
      {vif::kItop, fixed<0>, itop},         {vif::kStmod, fixed<0>, stmod},
      {vif::kMskpath3, fixed<0>, nothing},  {vif::kMark, fixed<0>, mark},
      {vif::kFlushe, fixed<0>, nothing},    {vif::kFlush, fixed<0>, nothing},
      {vif::kFlusha, fixed<0>, nothing},    {vif::kMscal, fixed<0>, mscal},
      {vif::kMscalf, fixed<0>, mscal},      {vif::kMscnt, fixed<0>, mscnt},
      {vif::kStmask, fixed<1>, stmask},     {vif::kStrow, fixed<4>, strow},
      {vif::kStcol, fixed<4>, stcol},       {vif::kMpg, mpgWords, mpg},
      {vif::kDirect, directWords, direct},  {vif::kDirectHl, directWords, direct},
  };

  // By cmd; every UNPACK format shares one row. An empty row is undefined.
  static constexpr std::array<Row, vif::kCommandCount> kTable = [] {
    std::array<Row, vif::kCommandCount> table{};
    for (const Row& row : kRows) {
      if (table[row.cmd].run != nullptr) throw "two rows for one command";
      table[row.cmd] = row;
    }
    for (u32 cmd = vif::kUnpack; cmd < vif::kCommandCount; ++cmd) table[cmd] = {cmd, unpackWords, unpack};
    return table;
  }();
};

Vif::Vif(int unitNumber, u8* codeBytes, u32 codeLength, u8* dataBytes, u32 dataLength, VuMicro* vu)
    : unit(unitNumber), codeMemory(codeBytes), codeSize(codeLength), dataMemory(dataBytes), dataSize(dataLength),
      micro(vu) {}

void Vif::write(const u128* data, unsigned quadwords) {
  // A unit that failed takes nothing more, so its FIFO cannot grow.
  if (!error.empty()) return;
  feed(reinterpret_cast<const u8*>(data), size_t{quadwords} * kWordsPerQuadword);
}

void Vif::tag(u64 upper) {
  if (!error.empty()) return;
  const u32 words[2] = {static_cast<u32>(upper), static_cast<u32>(upper >> 32)};
  feed(reinterpret_cast<const u8*>(words), 2);
}

void Vif::feed(const u8* bytes, size_t words) {
  if (fifo.empty()) {
    // The usual case: whole commands run straight from the caller's words,
    // and only an incomplete last one is kept.
    const size_t used = execute(bytes, words);
    if (used == words) return;
    fifo.resize(words - used);
    std::memcpy(fifo.data(), bytes + used * sizeof(u32), (words - used) * sizeof(u32));
    return;
  }
  if (words == 0) return;
  const size_t held = fifo.size();
  fifo.resize(held + words);
  std::memcpy(fifo.data() + held, bytes, words * sizeof(u32));
  const size_t used = execute(reinterpret_cast<const u8*>(fifo.data()), fifo.size());
  fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(used));
}

size_t Vif::execute(const u8* bytes, size_t words) {
  size_t at = 0;
  while (at < words && error.empty()) {
    const vif::Code c{wordAt(bytes, at)};
    const VifCommands::Row& command = VifCommands::kTable[c.cmd()];
    if (command.run == nullptr) {
      error = text::format("VIF{} command 0x{:08X}", unit, c.bits);
      break;
    }
    const size_t dataWords = command.size(*this, c);
    if (words - at - 1 < dataWords) break;  // waits for the rest of its data
    code = c.bits;
    ++commands;
    command.run(*this, c, bytes + (at + 1) * sizeof(u32));
    at += 1 + dataWords;
  }
  return at;
}
