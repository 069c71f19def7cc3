#pragma once
// The frame-rate counter as both presenters draw it: 3 x 5 glyphs in square
// cells of a 180th of the client height (at least 2 pixels), each character
// taking 4 cells (3 lit columns and a gap), in a box with a margin of one
// cell whose right edge lies one cell from the client area's.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/types.h"

// 3 x 5 glyphs of the counter's characters, "0" to "9" then "/": bit
// 14 - 3 * row - column is set where the cell at that row (0 at the top) and
// column (0 at the left) is lit.
inline constexpr std::array<u16, 11> fpsDigitGlyphs = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x12A4,
};
inline constexpr int kFpsGlyphColumns = 3;
inline constexpr int kFpsGlyphRows = 5;
inline constexpr int kFpsCellsPerChar = 4;
inline constexpr size_t kFpsSlashGlyph = 10;

// The glyph of one character of the text; 0 (blank) for any other character.
constexpr u16 fpsGlyph(char c) {
  if (c >= '0' && c <= '9') return fpsDigitGlyphs[static_cast<size_t>(c - '0')];
  return c == '/' ? fpsDigitGlyphs[kFpsSlashGlyph] : 0;
}

// The side of a counter cell in a client area `clientHeight` pixels high.
constexpr int fpsCell(int clientHeight) {
  constexpr int kCellDivisor = 180;
  constexpr int kMinCell = 2;
  return std::max(kMinCell, clientHeight / kCellDivisor);
}

// The left edge of the box of an n-character text.
constexpr int fpsBoxLeft(int clientWidth, int characters, int cell) {
  return clientWidth - (kFpsCellsPerChar * characters + 2) * cell;
}
