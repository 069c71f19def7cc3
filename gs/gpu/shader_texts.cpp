/*
 * Finds a named shader text by linear scan, or an empty view.
 */
#include "gs/gpu/shader_texts.h"

std::string_view findShaderText(std::span<const ShaderText> texts, std::string_view name) {
  for (const ShaderText& t : texts)
    if (t.name == name) return t.text;
  return {};
}
