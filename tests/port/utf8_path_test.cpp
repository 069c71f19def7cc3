#include "common/utf8_path.h"

#include <gtest/gtest.h>

TEST(Utf8Path, OnlyWellFormedUtf8BecomesAPath) {
  struct Case {
    std::string_view text;
    bool utf8;
  };
  const Case cases[] = {
      {"", true},
      {"C:/Jogos/game.iso", true},
      {"a\xC3\xA7\xC3\xA3o", true},        // "ação"
      {"\xE2\x80\x93", true},              // en dash, three bytes
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"a\xE7\xE3o", false},               // the same word in ISO 8859-1
      {"\xC3", false},                     // cut off
      {"\x80", false},                     // continuation without a lead
      {"\xC0\xAF", false},                 // overlong '/'
      {"\xE0\x80\xAF", false},             // overlong '/', three bytes
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},     // five-byte form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isUtf8(c.text), c.utf8) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(pathFromUtf8(c.text).empty(), !c.utf8 || c.text.empty()) << testing::PrintToString(std::string(c.text));
  }
  EXPECT_EQ(utf8FromPath(pathFromUtf8("a\xC3\xA7\xC3\xA3o/b.iso")), "a\xC3\xA7\xC3\xA3o/b.iso");
}
