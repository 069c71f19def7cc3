// The IPU's bit reader: input is fetched from channel 4 only when a command
// needs it, and a command that needs more than there is throws Starved.
#include <cstring>

#include "ee/dmac.h"
#include "ee/ipu.h"

namespace {

constexpr u64 kQuadwordBits = 128;
// A peek of up to 32 bits at any bit offset spans five bytes.
constexpr unsigned kWindowBytes = 5;
constexpr unsigned kWindowBits = kWindowBytes * 8;
constexpr u32 kStartCodePrefix = 0x000001;
constexpr u32 kStartCodePrefixBits = 24;

u64 bigEndian64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, sizeof(v));
  return __builtin_bswap64(v);
}

}  // namespace

void Ipu::refill(u64 quadwords) {
  u64 have = input.size() - bitPos / kQuadwordBits;
  while (have < quadwords && dmac.channels[dma::kIpuTo].chcr.str()) {
    const u64 missing = quadwords - have;
    const size_t old = input.size();
    input.resize(old + missing);
    const unsigned got = dmac.readIpuInput(input.data() + old, static_cast<unsigned>(missing));
    input.resize(old + got);
    if (got == 0) break;
    have += got;
  }
}

bool Ipu::fetch(u64 bits) {
  if (bitPos + bits > availableBits()) {
    refill((bitPos + bits + kQuadwordBits - 1) / kQuadwordBits - bitPos / kQuadwordBits);
  }
  return bitPos + bits <= availableBits();
}

void Ipu::need(u64 bits) {
  if (!fetch(bits)) throw Starved{};
}

u32 Ipu::peek(u32 bits) {
  if (bits == 0) return 0;
  need(bits);
  // Five bytes from the one that holds the position; bytes past the FIFO
  // read as zero (the bits asked for are all there).
  const u64 byte = bitPos / 8;
  const u8* bytes = reinterpret_cast<const u8*>(input.data());
  const u64 total = input.size() * sizeof(u128);
  u64 window = 0;
  if (byte + sizeof(u64) <= total) {
    window = bigEndian64(bytes + byte) >> (64 - kWindowBits);
  } else {
    for (unsigned k = 0; k < kWindowBytes; ++k) window = window << 8 | (byte + k < total ? bytes[byte + k] : 0);
  }
  const unsigned shift = kWindowBits - static_cast<unsigned>(bitPos & 7) - bits;
  return static_cast<u32>((window >> shift) & ((u64{1} << bits) - 1));
}

u32 Ipu::read(u32 bits) {
  const u32 value = peek(bits);
  bitPos += bits;
  return value;
}

void Ipu::skip(u32 bits) {
  need(bits);
  bitPos += bits;
}

mpeg::Code Ipu::readCode(const mpeg::CodeTable& table) {
  // The lookup takes 16 bits, while a code near the end of the input may be
  // shorter: the lookup then sees zeros past the input, and the code counts
  // only when all of its own bits are there. Without one, the bits that are
  // missing might still complete a code.
  const u64 wanted = mpeg::kLookupBits;
  fetch(wanted);
  const u64 present = availableBits() - bitPos;
  if (present == 0) throw Starved{};
  const u32 index = present >= wanted ? peek(mpeg::kLookupBits)
                                      : peek(static_cast<u32>(present)) << (wanted - present);
  const mpeg::Code code = table[index];
  if (code.length == 0 ? present < wanted : code.length > present) throw Starved{};
  bitPos += code.length;
  return code;
}

// Neither of these two throws: they run after every step, also when the
// input has run low, and a starve costs an exception.
void Ipu::peekTop() {
  // Fewer than 32 bits: IPU_TOP says so in its bit 63.
  topValid = fetch(32);
  if (topValid) top = peek(32);
}

void Ipu::detectStartCode() {
  // Zeros up to the next byte boundary, then 00 00 01; with fewer bits than
  // that there is no start code yet.
  const u32 padding = (8 - static_cast<u32>(bitPos & 7)) & 7;
  const u32 bits = padding + kStartCodePrefixBits;
  scd = fetch(bits) && peek(bits) == kStartCodePrefix;
}
