#pragma once
// Compiles a shader text as the graphics card's programs are written (HLSL,
// entry point "main") to SPIR-V with glslang's HLSL front end and validates
// the result with spirv-val, both Debian tools. That proves the syntax, the
// types and the bindings; it does not prove that the platform's own compiler
// takes the text.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/types.h"
#include "gs/gpu/gpu_program.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace testing_support {

struct SpirvProgram {
  bool ok = false;
  std::vector<u32> words;
  std::string log;  // what the failing tool printed
};

inline const char* glslangStage(GpuStage stage) {
  switch (stage) {
    case GpuStage::kVertex: return "vert";
    case GpuStage::kPixel: return "frag";
    case GpuStage::kCompute: return "comp";
  }
  return "comp";
}

// Registers map to Vulkan bindings by class: t from 0, u from 16, b from 32,
// s from 48. glslang has no rasterizer-ordered types: those buffers compile
// as plain read-write ones.
inline SpirvProgram compileToSpirv(const std::string& text, GpuStage stage) {
  SpirvProgram program;
  TempDir dir;
  const std::filesystem::path source = dir.write("program.hlsl", text);
  const std::filesystem::path binary = dir / "program.spv";
  const ProgramRun glslang = runCommand(
      std::string("glslangValidator -D -V -S ") + glslangStage(stage) +
      " -e main --hlsl-iomap --stb 0 --suavb 16 --scb 32 --ssb 48"
      " -DRasterizerOrderedByteAddressBuffer=RWByteAddressBuffer -o " +
      shellQuote(binary.string()) + " " + shellQuote(source.string()) + " 2>&1");
  if (glslang.exitCode != 0) {
    program.log = glslang.output;
    return program;
  }
  const ProgramRun validator = runCommand("spirv-val " + shellQuote(binary.string()) + " 2>&1");
  if (validator.exitCode != 0) {
    program.log = validator.output;
    return program;
  }
  std::ifstream in(binary, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  program.words.resize(bytes.size() / 4);
  std::memcpy(program.words.data(), bytes.data(), program.words.size() * 4);
  program.ok = !program.words.empty();
  return program;
}

}  // namespace testing_support
