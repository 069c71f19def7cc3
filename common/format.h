#pragma once
// {}-style text formatting: std::format where the standard library has it,
// {fmt} otherwise. Callers write text::format(...).
#if __has_include(<version>)
#include <version>
#endif

#if defined(__cpp_lib_format) && __cpp_lib_format >= 202106L
#include <format>
namespace text {
using std::format;
using std::format_to;
using std::vformat;
using std::make_format_args;
}  // namespace text
#else
#include <fmt/format.h>
namespace text {
using fmt::format;
using fmt::format_to;
using fmt::vformat;
using fmt::make_format_args;
}  // namespace text
#endif
