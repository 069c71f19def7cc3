/*
 * Table-driven test of parseInputScript: each case gives a script, whether parsing should succeed,
 * and the items it should yield as a frame range with button and direction masks.
 */
#include "port/input_script.h"

#include <gtest/gtest.h>

TEST(InputScript, ItemsNamesAndBadFrames) {
  struct Expected {
    u64 first, last;
    u16 buttons;
    u8 directions;
  };
  struct Case {
    const char* script;
    bool ok;
    std::vector<Expected> items;
  };
  // Reversed and overlapping ranges are kept as written, unknown names and empty items are
  // skipped, and a malformed or overflowing frame number fails the whole script.
  const Case cases[] = {
      {"200-205:start,300-303:cross+up", true, {{200, 205, 0x0008, 0}, {300, 303, 0x4010, 0}}},
      {"0-100:up,50-60:down", true, {{0, 100, 0x0010, 0}, {50, 60, 0x0040, 0}}},
      {"9-3:Cross+lup+rright+bogus+", true, {{9, 3, 0, 0x81}}},
      {",,nonsense,1-2", true, {}},
      {"", true, {}},
      {"1-2:select+l3+r3+l2+r2+l1+r1+triangle+circle+square+left+right", true, {{1, 2, 0xBFA7, 0}}},
      {"a-2:up", false, {}},
      {"1-:up", false, {}},
      {"1-99999999999999999999:up", false, {}},
      {"1:up-2", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<InputScriptItem> items;
    std::string error;
    EXPECT_EQ(parseInputScript(c.script, items, error), c.ok) << c.script;
    // A failing case checks only the return value, not items or error.
    if (!c.ok) continue;
    // ASSERT returns from the whole test, so a size mismatch skips every later case.
    ASSERT_EQ(items.size(), c.items.size()) << c.script;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].first, c.items[i].first) << c.script;
      EXPECT_EQ(items[i].last, c.items[i].last) << c.script;
      EXPECT_EQ(items[i].buttons, c.items[i].buttons) << c.script;
      EXPECT_EQ(items[i].directions, c.items[i].directions) << c.script;
    }
  }
}
