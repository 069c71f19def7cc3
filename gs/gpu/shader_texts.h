#pragma once
// Shader texts that the program carries: the files of gs/gpu/shaders, compiled
// in by the build (cmake/VelmireShaders.cmake), each named by its file name
// without ".hlsl".
#include <span>
#include <string_view>

struct ShaderText {
  std::string_view name;
  std::string_view text;
};

// The texts of gs/gpu/shaders, in name order.
std::span<const ShaderText> gsShaderTexts();

// The text of that name, or an empty view when there is none.
std::string_view findShaderText(std::span<const ShaderText> texts, std::string_view name);
