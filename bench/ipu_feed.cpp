// How the IPU's input keeps pace with a long stream, and what a command
// costs.
// 1. A 64 MiB stream through channel 4 in 4 KiB `ref` tags, walked by FDEC
//    with FB 32: the time per MiB over the whole stream against the time
//    over its first MiB (no FIFO handling that grows with the stream; the
//    target is at most 1.2).
// 2. VDEC of macroblock_address_increment codes, each an IPU_CMD write and
//    read, against a plain loop decoding the same bits with the same table
//    (the target is at least 0.1 of the loop's codes per second); the same
//    through the EE's register bus is printed beside it.
// Each figure is the best of several rounds.
// Run a release build: build/release/bench/bench_ipu_feed [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "best_time.h"
#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "ee/ipu.h"
#include "ee/memory.h"
#include "gs/graphics.h"

namespace {

constexpr int kDefaultRounds = 5;
constexpr u32 kMiB = 1u << 20;
constexpr u32 kStreamMiB = 64;
constexpr u32 kPieceBytes = 4096;
constexpr u32 kDataAddress = 0x1000000;  // 16 MiB of stream bytes, walked four times
constexpr u32 kDataBytes = 16 * kMiB;
constexpr u32 kChainAddress = 0x100000;
constexpr u32 kFdecSkip32 = 0x40000000 | 32;
constexpr u32 kVdecIncrement = 0x30000000;
constexpr u32 kVdecCodes = 1u << 20;
constexpr u32 kDmaStart = DmaChcr::kStr | DmaChcr::kDir;
constexpr u32 kDmaChain = 1u << 2;
constexpr double kFeedTarget = 1.2;
constexpr double kVdecTarget = 0.1;

u64 dmaTag(DmaTagId id, u32 qwc, u32 addr) {
  return u64{qwc} | u64{static_cast<u32>(id)} << 28 | u64{addr} << 32;
}

void putTag(Memory& memory, u32 address, u64 tag) {
  u8* p = memory.hostPtr(address, 16);
  std::memset(p, 0, 16);
  std::memcpy(p, &tag, sizeof(tag));
}

void setChannel(Dmac& dmac, u32 offset, u64 value) {
  dmac.writeRegister(dma::kChannelBlocks[dma::kIpuTo].base + offset, value);
}

struct FeedTimes {
  double firstMiB = 0;
  double whole = 0;
  u64 commands = 0;
};

// One walk over the 64 MiB stream.
FeedTimes walkStream(Dmac& dmac, Ipu& ipu) {
  ipu.writeRegister(Ipu::kCtrl, Ipu::kCtrlReset);
  setChannel(dmac, 0x30, kChainAddress);
  setChannel(dmac, 0x00, kDmaStart | kDmaChain);
  FeedTimes t;
  const u64 perMiB = kMiB / 4;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    ipu.writeRegister(Ipu::kCmd, kFdecSkip32);
    if (ipu.busy) break;
    if (++t.commands == perMiB) t.firstMiB = secondsSince(start);
  }
  t.whole = secondsSince(start);
  return t;
}

// Random increments' codes, packed most significant bit first.
std::vector<u8> incrementCodes(u32 count) {
  const mpeg::NamedRows& rows = mpeg::codeRowLists()[0];
  std::mt19937 rng(57);
  std::vector<u8> bytes;
  u64 bits = 0;
  const auto push = [&](bool bit) {
    if (bits % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= static_cast<u8>(0x80 >> (bits % 8));
    ++bits;
  };
  for (u32 i = 0; i < count; ++i) {
    // Short codes are the common ones in a picture: increment 1 half the time.
    const mpeg::CodeRow& row = rng() % 2 == 0 ? rows.rows[0] : rows.rows[rng() % 33];
    for (const char* c = row.code; *c != '\0'; ++c) {
      if (*c == '0' || *c == '1') push(*c == '1');
    }
  }
  bytes.resize((bytes.size() + 16 + 15) / 16 * 16, 0);
  return bytes;
}

// The plain loop: 16 bits at the position, one lookup, the length added.
u64 plainDecode(const std::vector<u8>& bytes, u32 count, const mpeg::CodeTable& table) {
  u64 pos = 0, sum = 0;
  for (u32 i = 0; i < count; ++i) {
    u32 word;
    std::memcpy(&word, bytes.data() + pos / 8, 4);
    word = __builtin_bswap32(word);
    const mpeg::Code code = table[(word << (pos & 7)) >> 16];
    pos += code.length;
    sum += static_cast<u64>(code.value);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  Memory memory;
  Graphics graphics(memory);
  memory.graphics = &graphics;
  Dmac& dmac = graphics.dmac;
  Ipu& ipu = graphics.ipu;

  // 1. The stream: 16,384 ref tags over 4 KiB pieces of 16 MiB of bytes.
  std::mt19937 rng(1);
  u8* data = memory.hostPtr(kDataAddress, kDataBytes);
  for (u32 i = 0; i < kDataBytes; ++i) data[i] = static_cast<u8>(rng());
  const u32 pieces = kStreamMiB * kMiB / kPieceBytes;
  for (u32 k = 0; k < pieces; ++k) {
    const u32 piece = kDataAddress + (k % (kDataBytes / kPieceBytes)) * kPieceBytes;
    putTag(memory, kChainAddress + k * 16, dmaTag(DmaTagId::kRef, kPieceBytes / 16, piece));
  }
  putTag(memory, kChainAddress + pieces * 16, dmaTag(DmaTagId::kEnd, 0, 0));
  BestTime first, whole;
  u64 commands = 0;
  for (int r = 0; r < rounds; ++r) {
    const FeedTimes t = walkStream(dmac, ipu);
    first.best = std::min(first.best, t.firstMiB);
    whole.best = std::min(whole.best, t.whole);
    commands = t.commands;
  }
  const double perMiB = whole.best / kStreamMiB;
  const double feedRatio = perMiB / first.best;
  std::printf("FDEC FB 32 over %u MiB through channel 4 in %u-byte ref tags (%llu commands), best of %d\n", kStreamMiB,
              kPieceBytes, static_cast<unsigned long long>(commands), rounds);
  std::printf("  first MiB %.2f ms, per MiB over the whole stream %.2f ms: ratio %.3f (target at most %.1f)\n",
              first.best * 1e3, perMiB * 1e3, feedRatio, kFeedTarget);

  // 2. VDEC against the plain loop.
  const std::vector<u8> codes = incrementCodes(kVdecCodes);
  const u32 quadwords = static_cast<u32>(codes.size() / 16);
  std::memcpy(memory.hostPtr(kDataAddress, static_cast<u32>(codes.size())), codes.data(), codes.size());
  const mpeg::CodeTable& table = mpeg::buildMpegTables().macroblockAddressIncrement;
  BestTime plain, registers, bus;
  u64 plainSum = 0, ipuSum = 0, busSum = 0;
  const auto feed = [&] {
    ipu.writeRegister(Ipu::kCtrl, Ipu::kCtrlReset);
    setChannel(dmac, 0x10, kDataAddress);
    setChannel(dmac, 0x20, quadwords);
    setChannel(dmac, 0x00, kDmaStart);
  };
  for (int r = 0; r < rounds; ++r) {
    plain.time([&] { plainSum = plainDecode(codes, kVdecCodes, table); });
    feed();
    registers.time([&] {
      ipuSum = 0;
      for (u32 i = 0; i < kVdecCodes; ++i) {
        ipu.writeRegister(Ipu::kCmd, kVdecIncrement);
        u64 value = 0;
        ipu.readRegister(Ipu::kCmd, value);
        ipuSum += value & 0xFFFF;
      }
    });
    feed();
    bus.time([&] {
      busSum = 0;
      for (u32 i = 0; i < kVdecCodes; ++i) {
        memory.write<u32>(Ipu::kCmd, kVdecIncrement);
        busSum += memory.read<u64>(Ipu::kCmd) & 0xFFFF;
      }
    });
  }
  const double plainRate = kVdecCodes / plain.best;
  const double ipuRate = kVdecCodes / registers.best;
  const double busRate = kVdecCodes / bus.best;
  const double vdecRatio = ipuRate / plainRate;
  std::printf("VDEC of %u macroblock_address_increment codes, best of %d\n", kVdecCodes, rounds);
  std::printf("  plain loop %.1f M codes/s; IPU_CMD write and read %.1f M codes/s: ratio %.3f (target at least %.1f)\n",
              plainRate / 1e6, ipuRate / 1e6, vdecRatio, kVdecTarget);
  std::printf("  through the EE's register bus %.1f M codes/s (ratio %.3f)\n", busRate / 1e6, busRate / plainRate);
  const bool same = plainSum == ipuSum && plainSum == busSum && ipu.error.empty() && dmac.error.empty();
  if (!same) std::printf("  the decoded values differ\n");
  const bool met = feedRatio <= kFeedTarget && vdecRatio >= kVdecTarget;
  std::printf("%s\n", met && same ? "targets met" : "TARGETS MISSED");
  return met && same ? 0 : 1;
}
