// The literals of every shader text keep to the subset's rules
// (gs/gpu/shader_prelude.h): float literals with f, no double literals,
// integer literals from 0x80000000 up with u. The rules that the host's
// compiler enforces by itself (double operations) have their own test.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gs/gpu/shader_texts.h"
#include "support/gpu_test_programs.h"

namespace {

// True for letters, digits and the underscore. It serves two purposes: a digit preceded by one of
// these (x2, SCALE2) is part of a name and not a literal, and a literal runs on over such
// characters so that its suffix is included.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literals of a text that break a rule, as "line N: literal (why)".
std::vector<std::string> literalFaults(std::string_view text) {
  std::vector<std::string> faults;
  int line = 1;
  // Each character is inspected once. A literal moves i to its last character, and a `//` comment
  // moves i to just before its newline, so the newline is still counted.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (text.substr(i, 2) == "//") {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if ((std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() &&
                                                                 std::isdigit(static_cast<unsigned char>(text[i + 1])))) &&
               (i == 0 || !isWordChar(text[i - 1]))) {
      // A hex literal is never treated as a float, and its E digits and any following + or - are
      // not read as an exponent.
      const bool hex = text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X";
      size_t end = i;
      while (end < text.size() &&
             (isWordChar(text[end]) || text[end] == '.' ||
              (!hex && (text[end] == '+' || text[end] == '-') && (text[end - 1] == 'e' || text[end - 1] == 'E'))))
        ++end;
      const std::string literal(text.substr(i, end - i));
      const char last = literal.back();
      // A decimal literal is a float when it has a point or an exponent. For example, 2.5e-3f is a
      // float ending in f, so it passes, while 1e3 is a float without f, so it fails.
      const bool isFloat = !hex && literal.find_first_of(".eE") != std::string::npos;
      auto fault = [&](const char* why) { faults.push_back("line " + std::to_string(line) + ": " + literal + " (" + why + ")"); };
      if (isFloat && (last == 'L' || last == 'l')) {
        fault("a double literal: long double in C++");
      } else if (isFloat && last != 'f' && last != 'F') {
        fault("a float literal without f: double in C++");
      } else if (!isFloat && last != 'u' && last != 'U' && std::stoull(literal, nullptr, 0) > 0x7FFFFFFFull) {
        fault("an integer literal past int without u");
      }
      i = end - 1;
    }
  }
  return faults;
}

// Three literals pass: the 0.5 inside the comment, the 2 of x2 and SCALE2, and 0x80000000u, which
// carries u. Neither 0x7FFFFFFF nor 2147483647 passes int.
TEST(ShaderTextRules, LiteralFaultsAreFound) {
  const std::vector<std::string> faults =
      literalFaults("float a = 0.5; float b = 1e3; float c = .25f; double d = 1.0L;\n"
                    "uint e = 0xFFFFFFFF; uint f = 4294967040; uint g = 0x80000000u; int h = 2147483647; float i = 2.5e-3f;\n"
                    "// 0.5 in a comment\nuint SCALE2 = x2 + 0x7FFFFFFF;");
  const std::vector<std::string> expected = {
      "line 1: 0.5 (a float literal without f: double in C++)",
      "line 1: 1e3 (a float literal without f: double in C++)",
      "line 1: 1.0L (a double literal: long double in C++)",
      "line 2: 0xFFFFFFFF (an integer literal past int without u)",
      "line 2: 4294967040 (an integer literal past int without u)",
  };
  EXPECT_EQ(faults, expected);
}

TEST(ShaderTextRules, EveryTextKeepsTheLiteralRules) {
  for (const auto& texts : {gsShaderTexts(), gpuTestShaderTexts()}) {
    for (const ShaderText& t : texts) {
      const std::vector<std::string> faults = literalFaults(t.text);
      // gtest evaluates the streamed message only on failure, so front() is reached only when
      // faults is not empty.
      EXPECT_TRUE(faults.empty()) << t.name << ".hlsl " << faults.front();
    }
  }
}

}  // namespace
