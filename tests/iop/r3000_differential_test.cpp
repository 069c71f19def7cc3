// Whole programs on the IOP interpreter against references nobody here
// wrote: the same C built for the host, and for the R3000 under qemu-mipsel.
// The IOP runs each program's flat image from differential_run with the
// scale in a0; the result buffer's address comes back in v0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "support/differential_builds.h"
#include "support/iop_program.h"

namespace {

using testing_support::FlatImage;
using testing_support::IopMachine;
using testing_support::fixture;

constexpr u32 kResultCapacity = 1024;          // RESULT_CAPACITY of differential.h
constexpr u64 kStepLimit = 50'000'000;         // far above any program's run at these scales
const char* const kPrograms[] = {"crc32", "sort", "int64", "structs", "switch"};
constexpr u32 kScales[] = {1, 3};

struct IopRun {
  IopMachine::Call call;
  std::string error;
  std::vector<u32> words;  // the result buffer, count first
};

// Places the image afresh and calls differential_run with the scale.
IopRun runOnIop(IopMachine& m, const FlatImage& image, u32 scale) {
  IopRun run;
  if (!image.ok() || !m.place(image)) {
    run.error = "the flat image is missing or does not fit";
    return run;
  }
  run.call = m.call(image.symbol("differential_run"), scale, kStepLimit);
  run.error = m.iop.error;
  const std::vector<u32> count = m.words(run.call.v0, 1);
  if (count.empty() || count[0] > kResultCapacity) return run;
  run.words = m.words(run.call.v0, count[0] + 1);
  return run;
}

std::string hexWords(const std::vector<u32>& words) {
  std::string text;
  for (u32 w : words) text += text::format("{:08X} ", w);
  return text;
}

class IopDifferential : public testing::TestWithParam<const char*> {};

TEST_P(IopDifferential, FlatBuildOnTheIopMatchesQemuAndTheHost) {
  const std::string name = GetParam();
  const FlatImage image = FlatImage::read(fixture(""), "differential-" + name + "-iop");
  IopMachine m;
  for (u32 scale : kScales) {
    const std::vector<u32> host = testing_support::nativeResults(name, scale);
    ASSERT_GE(host.size(), 2u) << "the host build left no results";
    const std::vector<u32> qemu =
        testing_support::qemuResults("qemu-mipsel", "24Kf", fixture("differential-" + name + "-r3000"), scale);
    EXPECT_EQ(qemu, host) << "the R3000 Linux build under qemu, scale " << scale;

    const IopRun run = runOnIop(m, image, scale);
    EXPECT_TRUE(run.call.returned) << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_GT(run.call.steps, 5'000u) << "the program did real work";
    EXPECT_EQ(run.words, host) << "scale " << scale << "\niop:  " << hexWords(run.words) << "\nhost: " << hexWords(host);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, IopDifferential, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
