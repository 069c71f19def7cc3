// Every program text, assembled as the renderer assembles it, through
// glslang's HLSL front end and spirv-val: the renderer's programs and the
// tests' own. Also the assembly itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "gs/gpu/gpu_program.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "support/gpu_test_programs.h"
#include "support/shader_compiler.h"

namespace {

using testing_support::compileToSpirv;

// One program to compile, the table its texts come from, and the scale passed to
// assembleGpuProgram.
struct CompileCase {
  GpuProgramSource program;
  bool testText;  // from the tests' texts, else the program's
  int scale;
};

std::vector<CompileCase> compileCases() {
  std::vector<CompileCase> cases;
  // Every program, the renderer's and the tests', is compiled at both scale 1 and scale 3.
  for (int scale : {1, 3}) {
    for (const GpuProgramSource& p : gpuPrograms()) cases.push_back({p, false, scale});
    cases.push_back({testing_support::kProbeProgram, true, scale});
    cases.push_back({testing_support::kWriteProgram, true, scale});
    for (const GpuProgramSource& p : testing_support::kCheckPrograms) cases.push_back({p, true, scale});
  }
  return cases;
}

// gtest prints a failing parameter with this function.
void PrintTo(const CompileCase& c, std::ostream* out) { *out << c.program.name << " at scale " << c.scale; }

class GpuProgramCompile : public testing::TestWithParam<CompileCase> {};

TEST_P(GpuProgramCompile, PassesGlslangAndSpirvVal) {
  const CompileCase& c = GetParam();
  const auto texts = c.testText ? gpuTestShaderTexts() : gsShaderTexts();
  // Checks that every named text is present before compiling, so a missing name fails with that
  // name instead of a compiler error.
  ASSERT_EQ(gpuProgramMissingText(c.program, texts), "");
  const std::string text = assembleGpuProgram(c.program, c.scale, texts);
  const testing_support::SpirvProgram spirv = compileToSpirv(text, c.program.stage);
  EXPECT_TRUE(spirv.ok) << spirv.log;
}

INSTANTIATE_TEST_SUITE_P(Programs, GpuProgramCompile, testing::ValuesIn(compileCases()),
                         [](const testing::TestParamInfo<CompileCase>& param) {
                           // Generated test names must be unique, so two programs of the same name
                           // at one scale would clash.
                           return std::string(param.param.program.name) + "Scale" + std::to_string(param.param.scale);
                         });

TEST(GpuProgramCompile, BrokenTextFailsWithGlslangsMessage) {
  GpuProgramSource broken = testing_support::kWriteProgram;
  std::string text = assembleGpuProgram(broken, 1, gpuTestShaderTexts());
  // When the assembled text ends in a newline, the appended line is number (newlines + 1), which
  // is the line the log must name.
  const auto line = std::count(text.begin(), text.end(), '\n') + 1;
  text += "uint broken() { return readPixel(; }\n";
  const testing_support::SpirvProgram spirv = compileToSpirv(text, broken.stage);
  EXPECT_FALSE(spirv.ok);
  // glslang's own message, at the broken line.
  EXPECT_NE(spirv.log.find("ERROR: "), std::string::npos) << spirv.log;
  EXPECT_NE(spirv.log.find(".hlsl:" + std::to_string(line) + ": 'function call arguments' : Expected"),
            std::string::npos)
      << spirv.log;
}

TEST(GpuProgramAssembly, HeaderScaleLineLibraryDefinesThenTexts) {
  const GpuProgramSource program{"Count", GpuStage::kCompute, GpuMemoryBinding::kReadOnly, true,
                                 "#define COUNT 1\n", {"probe", "", "probe_main"}};
  const std::string text = assembleGpuProgram(program, 2, gpuTestShaderTexts());
  // The expected order for a read-only program is: the memory header, the SCALE line, the library
  // resources, the library, the program's defines, then its texts in order. The library parts come
  // from the renderer's texts even when the program's own texts come from the tests' table.
  const std::vector<std::string_view> parts = {
      findShaderText(gsShaderTexts(), "memory_read_only"), "#define SCALE 2\n",
      findShaderText(gsShaderTexts(), "library_resources"), findShaderText(gsShaderTexts(), "library"),
      "#define COUNT 1\n", findShaderText(gpuTestShaderTexts(), "probe"),
      findShaderText(gpuTestShaderTexts(), "probe_main")};
  std::string expected;
  for (std::string_view part : parts) {
    ASSERT_FALSE(part.empty());
    expected += part;
  }
  EXPECT_EQ(text, expected);
}

TEST(GpuProgramAssembly, ProgramsWithoutMemory) {
  // With no memory binding, no memory header and no library are added; the vertex output still
  // gets the SCALE line.
  const GpuProgramSource vertex{"DrawVertex", GpuStage::kVertex, GpuMemoryBinding::kNone, true, "", {"probe"}};
  const GpuProgramSource present{"Present", GpuStage::kPixel, GpuMemoryBinding::kNone, false, "", {"probe"}};
  const std::string_view probe = findShaderText(gpuTestShaderTexts(), "probe");
  EXPECT_EQ(assembleGpuProgram(vertex, 4, gpuTestShaderTexts()), "#define SCALE 4\n" + std::string(probe));
  EXPECT_EQ(assembleGpuProgram(present, 4, gpuTestShaderTexts()), probe);
}

TEST(GpuProgramAssembly, ScaleIsOneToFour) {
  const GpuProgramSource vertex{"DrawVertex", GpuStage::kVertex, GpuMemoryBinding::kNone, true, "", {}};
  const struct {
    int setting, scale;
  } rows[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {4, 4}, {7, 4}};
  for (const auto& r : rows) {
    EXPECT_EQ(renderScale(r.setting), r.scale);
    // With no table given, the text is assembled through the same clamp.
    EXPECT_EQ(assembleGpuProgram(vertex, r.setting), "#define SCALE " + std::to_string(r.scale) + "\n");
  }
}

TEST(GpuProgramAssembly, MissingTextIsNamed) {
  const GpuProgramSource program{"Missing", GpuStage::kCompute, GpuMemoryBinding::kWritable, true, "", {"probe", "nowhere"}};
  // The first name not found is returned; an empty string means every text is present.
  EXPECT_EQ(gpuProgramMissingText(program, gpuTestShaderTexts()), "nowhere");
  EXPECT_EQ(gpuProgramMissingText(testing_support::kProbeProgram, gpuTestShaderTexts()), "");
}

TEST(GpuProgramAssembly, TargetsAreShaderModel5) {
  EXPECT_STREQ(gpuTarget(GpuStage::kVertex), "vs_5_0");
  EXPECT_STREQ(gpuTarget(GpuStage::kPixel), "ps_5_0");
  EXPECT_STREQ(gpuTarget(GpuStage::kCompute), "cs_5_0");
}

}  // namespace
