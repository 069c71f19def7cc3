// The renderer's programs, assembled as init assembles them, through the
// Direct3D 11 device's D3DCompile under Wine: those that Wine's compiler can
// take must compile to shader model 5.0 bytecode that the device accepts.
// With VELMIRE_DXBC_DIR set, the bytecode is written there as <name><scale>.dxbc
// for vkd3d-compiler and spirv-val (dxbc_spirv.cmake).
//
// Wine's compiler takes the full-screen vertex program, the present program,
// the plain-colour program and the GS-memory vertex program. It refuses every
// program on byte-address or read-write buffers (GS memory and the swizzle
// tables: the upload, local-copy, palette, picture-from-memory and surface
// programs), calls of the text's own functions (the picture-from-surface,
// frame-rate, minimap vertex and minimap frame programs) and the u suffix
// of integer literals: those are checked by glslang alone (tests/gs/gpu).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gs/gpu/gpu_program.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "platform/gpu_device.h"

namespace {

constexpr GsGpuProgram kWineCompiles[] = {GsGpuProgram::kFullScreenVertex, GsGpuProgram::kPresent,
                                          GsGpuProgram::kPlainColour, GsGpuProgram::kGsMemoryVertex};

// The four bytes every compiled program starts with.
constexpr u8 kBytecodeTag[] = {'D', 'X', 'B', 'C'};

class GpuCompileUnderWine : public testing::Test {
protected:
  void SetUp() override {
    device = platform::makeGpuDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->createDevice());
  }
  void TearDown() override {
    if (device) device->releaseDevice();
  }

  std::unique_ptr<GpuDevice> device;
};

TEST_F(GpuCompileUnderWine, ThePresentationProgramsCompile) {
  const char* dxbcDir = std::getenv("VELMIRE_DXBC_DIR");
  if (dxbcDir != nullptr) std::filesystem::create_directories(dxbcDir);
  for (GsGpuProgram id : kWineCompiles) {
    const GsGpuProgramRow& row = gsGpuProgram(id);
    ASSERT_EQ(gpuProgramMissingText(row.source), "") << row.source.name;
    for (int scale : {1, 4}) {
      std::vector<u8> code;
      std::string message;
      ASSERT_TRUE(device->compile(assembleGpuProgram(row.source, scale), gpuTarget(row.source.stage), code, message))
          << row.source.name << ": " << message;
      ASSERT_GE(code.size(), sizeof kBytecodeTag);
      EXPECT_TRUE(std::equal(std::begin(kBytecodeTag), std::end(kBytecodeTag), code.begin())) << row.source.name;
      const GpuId program = device->createProgram(row.source.stage, code);
      EXPECT_NE(program, kNoGpuObject) << row.source.name;
      if (program != kNoGpuObject) device->release(program);
      if (dxbcDir != nullptr) {
        const auto path = std::filesystem::path(dxbcDir) / (std::string(row.source.name) + std::to_string(scale) + ".dxbc");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(code.data()),
                                                    static_cast<std::streamsize>(code.size()));
      }
    }
  }
}

// A program that does not compile comes back with the compiler's message.
TEST_F(GpuCompileUnderWine, ABrokenProgramFailsWithItsMessage) {
  std::string source = assembleGpuProgram(gsGpuProgram(GsGpuProgram::kPresent).source, 1);
  source += "float broken( {\n";
  std::vector<u8> code;
  std::string message;
  EXPECT_FALSE(device->compile(source, "ps_5_0", code, message));
  EXPECT_FALSE(message.empty());
}

}  // namespace
