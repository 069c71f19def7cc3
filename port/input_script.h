#pragma once
// Scripted input of --input: frame ranges with the buttons and stick directions
// held during them, such as "200-205:start,300-303:cross+up".
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"

struct InputScriptItem {
  u64 first = 0;
  u64 last = 0;        // inclusive
  u16 buttons = 0;     // PadState bit order, set = pressed
  u8 directions = 0;   // bit 0 left stick up, 1 down, 2 left, 3 right; bits 4-7 the right stick
};

// Items whose frames are not decimal numbers that fit 64 bits make the script
// invalid: false with the reason in error.
bool parseInputScript(std::string_view script, std::vector<InputScriptItem>& items, std::string& error);
