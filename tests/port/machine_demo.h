#pragma once
// What the demo disc's boot program (tests/fixtures/demo-disc/boot.c) leaves
// at its results words when it has run to its Exit call, computed here on the
// host from the same tables.
#include <array>
#include <cstdint>

namespace testing_support {

inline constexpr uint32_t kDemoResults = 0x000F0000;
inline constexpr uint32_t kDemoFrames = 8;
inline constexpr uint32_t kDemoBootMark = 0x6F6D6564;  // "demo"
inline constexpr uint32_t kDemoHandlerArg = 0xD1A0;

struct DemoResults {
  uint32_t bootMark, checksum, handlerCalls, framesCounted, framesMixed, mix;
};

inline DemoResults demoResults() {
  constexpr int kTable = 32;
  std::array<uint32_t, kTable> fibonacci{0, 1};
  std::array<uint32_t, kTable> squares{};
  for (int i = 2; i < kTable; ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  uint32_t sum = 0;
  for (int i = 0; i < kTable; ++i) {
    squares[i] = static_cast<uint32_t>(i * i);
    sum = (sum << 1 | sum >> 31) ^ fibonacci[i] ^ squares[i];
  }
  uint32_t mix = 0;
  for (uint32_t frame = 0; frame < kDemoFrames; ++frame)
    mix = (mix << 5 | mix >> 27) ^ fibonacci[frame] ^ squares[frame];
  return {kDemoBootMark, sum, kDemoFrames, kDemoFrames, kDemoFrames, mix};
}

}  // namespace testing_support
