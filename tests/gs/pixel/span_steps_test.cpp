// Repeated addition along a span: the values Python's own single- and
// double-precision arithmetic gives for each pixel (span_steps_table.py),
// bit for bit in the blocks handed to the kernel and, converted, in the
// pixels of the pixel-by-pixel path.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "span_kit.h"

namespace {

using namespace testing_support;

struct FloatSteps {
  u32 start, step;
  std::vector<u32> values;
  std::vector<u32> channels;
};
struct DoubleSteps {
  u64 start, step;
  std::vector<u64> values;
  std::vector<u32> depths;
};

#include "span_steps_table.inc"

const FloatSteps kFloatSteps[] = {SPAN_FLOAT_STEPS};
const DoubleSteps kDoubleSteps[] = {SPAN_DOUBLE_STEPS};

// Every float value of the start and every step the same: start, step.
SpanStart floatStart(const FloatSteps& f) {
  const float v = std::bit_cast<float>(f.start), d = std::bit_cast<float>(f.step);
  return {0, 0, v, v, v, v, d, d, d, d, v, v, v, d, d, d, v, v, d, d, v, d};
}
SpanStart doubleStart(const DoubleSteps& d) {
  SpanStart s{};
  s.z = std::bit_cast<double>(d.start);
  s.dz = std::bit_cast<double>(d.step);
  return s;
}

// The kernel's blocks for a span of count pixels: lane after lane, pixel k's
// value of the field.
template <typename T>
std::vector<T> blockValues(PixelGs& g, SpanFunction span, const GsPrimitive& p, int count, const SpanStart& s,
                           T (PixelBlock::*field)[PixelBlock::kLanes]) {
  RecordKernelCalls record;
  record.log.declined = 0;
  const GsVertex flat{};
  span(g.gs.get(), &p, 0, 0, count - 1, &s, &flat);
  std::vector<T> values;
  for (const KernelCall& call : record.log.calls) {
    for (int lane = 0; lane < call.count; ++lane) values.push_back((call.block.*field)[lane]);
  }
  return values;
}

template <typename Bits, typename T>
std::vector<Bits> bitsOf(const std::vector<T>& values) {
  std::vector<Bits> bits;
  for (T v : values) bits.push_back(std::bit_cast<Bits>(v));
  return bits;
}

// Key 0x05 carries S, T, Q and fog, key 0x07 U, V; IIP the colour.
TEST(SpanSteps, BlocksHoldTheRunningValues) {
  DrawRegisters regs;
  regs.prim = kPrimIip;
  regs.frame.fbw = 2;
  const GsPrimitive p = regs.primitive();
  using Field = float (PixelBlock::*)[PixelBlock::kLanes];
  const struct {
    SpanFunction span;
    Field field;
    const char* name;
  } fields[] = {
      {kRecordedSpan<0x05>, &PixelBlock::R, "R"}, {kRecordedSpan<0x05>, &PixelBlock::G, "G"},
      {kRecordedSpan<0x05>, &PixelBlock::B, "B"}, {kRecordedSpan<0x05>, &PixelBlock::A, "A"},
      {kRecordedSpan<0x05>, &PixelBlock::S, "S"}, {kRecordedSpan<0x05>, &PixelBlock::T, "T"},
      {kRecordedSpan<0x05>, &PixelBlock::Q, "Q"}, {kRecordedSpan<0x05>, &PixelBlock::fog, "fog"},
      {kRecordedSpan<0x07>, &PixelBlock::U, "U"}, {kRecordedSpan<0x07>, &PixelBlock::V, "V"},
  };
  PixelGs g;
  for (std::size_t n = 0; n < std::size(kFloatSteps); ++n) {
    const FloatSteps& f = kFloatSteps[n];
    for (const auto& field : fields) {
      const int count = static_cast<int>(f.values.size());
      EXPECT_EQ(bitsOf<u32>(blockValues(g, field.span, p, count, floatStart(f), field.field)), f.values)
          << field.name << " sequence " << n;
    }
  }
  for (std::size_t n = 0; n < std::size(kDoubleSteps); ++n) {
    const DoubleSteps& d = kDoubleSteps[n];
    const int count = static_cast<int>(d.values.size());
    EXPECT_EQ(bitsOf<u64>(blockValues(g, kRecordedSpan<0x00>, p, count, doubleStart(d), &PixelBlock::z)), d.values)
        << "z sequence " << n;
  }
}

// Red and the PSMZ32 depth of each pixel, drawn pixel by pixel (fbZOverlap
// set by hand over disjoint buffers).
TEST(SpanSteps, PixelByPixelPathConvertsTheRunningValues) {
  DrawRegisters regs;
  regs.prim = kPrimIip;
  regs.frame.fbw = 2;
  regs.zbuf = {.psm = kPsmZ32};
  regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  GsPrimitive p = regs.primitive();
  p.fbZOverlap = 1;
  PixelGs g;
  const GsVertex flat{};
  for (std::size_t n = 0; n < std::size(kFloatSteps); ++n) {
    const FloatSteps& f = kFloatSteps[n];
    SpanStart s = floatStart(f);
    s.G = s.B = s.A = 0;
    s.dG = s.dB = s.dA = 0;
    const int count = static_cast<int>(f.values.size());
    spanFunctions[0x10](g.gs.get(), &p, 1, 0, count - 1, &s, &flat);
    std::vector<u32> reds;
    for (int x = 0; x < count; ++x) reds.push_back(g.frameWord(p, x, 1) & 0xFF);
    EXPECT_EQ(reds, f.channels) << "sequence " << n;
  }
  for (std::size_t n = 0; n < std::size(kDoubleSteps); ++n) {
    const DoubleSteps& d = kDoubleSteps[n];
    const SpanStart s = doubleStart(d);
    const int count = static_cast<int>(d.values.size());
    spanFunctions[0x10](g.gs.get(), &p, 1, 0, count - 1, &s, &flat);
    std::vector<u32> depths;
    for (int x = 0; x < count; ++x) depths.push_back(g.depthElement(p, x, 1));
    EXPECT_EQ(depths, d.depths) << "z sequence " << n;
  }
}

}  // namespace
