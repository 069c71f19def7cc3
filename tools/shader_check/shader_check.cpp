// Compiles every graphics-card program, assembled as the renderer assembles
// it, with the platform's own compiler (D3DCompile, shader model 5.0,
// optimisation level 3) at every render scale, and prints each failure with
// the compiler's message. Also the tests' library programs, which hold the
// whole library under each memory binding. A developer's check on Windows:
//   build\windows\tools\shader_check\velmire_shader_check.exe
// Exit code 0 when every program compiled.
#include <windows.h>
#include <d3dcompiler.h>

#include <cstdio>
#include <string>

#include "gs/gpu/gpu_program.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "support/gpu_test_programs.h"

namespace {

constexpr int kScales = 4;

bool compile(const GpuProgramSource& program, std::span<const ShaderText> texts, int scale) {
  const std::string text = assembleGpuProgram(program, scale, texts);
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, kGpuEntryPoint,
                                    gpuTarget(program.stage), D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
  const bool ok = SUCCEEDED(result) && code != nullptr;
  if (!ok) {
    std::printf("%.*s at scale %d: %s\n", static_cast<int>(program.name.size()), program.name.data(), scale,
                errors ? static_cast<const char*>(errors->GetBufferPointer()) : "shader compilation failed");
  }
  if (code) code->Release();
  if (errors) errors->Release();
  return ok;
}

}  // namespace

int main() {
  int failed = 0, total = 0;
  auto check = [&](const GpuProgramSource& p, std::span<const ShaderText> texts, int scale) {
    ++total;
    if (!compile(p, texts, scale)) ++failed;
  };
  for (int scale = 1; scale <= kScales; ++scale) {
    for (const GpuProgramSource& p : gpuPrograms()) check(p, gsShaderTexts(), scale);
    for (const GpuProgramSource& p : testing_support::kCheckPrograms) check(p, gpuTestShaderTexts(), scale);
    check(testing_support::kProbeProgram, gpuTestShaderTexts(), scale);
    check(testing_support::kWriteProgram, gpuTestShaderTexts(), scale);
  }
  std::printf("%d of %d programs compiled\n", total - failed, total);
  return failed == 0 ? 0 : 1;
}
