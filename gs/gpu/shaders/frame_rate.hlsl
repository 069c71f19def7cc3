// The frame-rate counter over the window: a box of 4 x count + 1 by 7 cells
// whose top-left corner is the origin; glyph g fills the cell columns
// 4g + 1 to 4g + 3 and the rows 1 to 5 of the box with its 3 x 5 cells (bit
// 14 the top-left cell, then row by row), the column after each glyph a gap.
struct CounterConstants {
  float2 origin;  // window pixels
  float cell;     // pixels per cell
  uint count;     // glyphs, at most 8
  uint4 glyphs[2];
};

static const uint COUNTER_CELLS_PER_GLYPH = 4u;
static const uint COUNTER_ROWS = 7u;
static const uint GLYPH_COLUMNS = 3u;
static const uint GLYPH_ROWS = 5u;
static const float4 COUNTER_LIT = float4(1.0f, 0.9f, 0.25f, 1.0f);
static const float4 COUNTER_BOX = float4(0.0f, 0.0f, 0.0f, 0.6f);
static const float4 COUNTER_NONE = float4(0.0f, 0.0f, 0.0f, 0.0f);

uint counterGlyph(CounterConstants k, uint g) { return k.glyphs[g >> 2][g & 3u]; }

// The colour of the window pixel whose centre is at `pixel`; alpha 0
// outside the box.
float4 counterColour(CounterConstants k, float2 pixel) {
  float dx = (pixel.x - k.origin.x) / k.cell;
  float dy = (pixel.y - k.origin.y) / k.cell;
  if (dx < 0.0f || dy < 0.0f) return COUNTER_NONE;
  uint column = uint(dx);
  uint row = uint(dy);
  if (column >= COUNTER_CELLS_PER_GLYPH * k.count + 1u || row >= COUNTER_ROWS) return COUNTER_NONE;
  if (column == 0u || row == 0u || row > GLYPH_ROWS) return COUNTER_BOX;
  uint g = (column - 1u) / COUNTER_CELLS_PER_GLYPH;
  uint c = (column - 1u) % COUNTER_CELLS_PER_GLYPH;
  if (c >= GLYPH_COLUMNS) return COUNTER_BOX;
  uint bit = GLYPH_COLUMNS * GLYPH_ROWS - 1u - (GLYPH_COLUMNS * (row - 1u) + c);
  if (((counterGlyph(k, g) >> bit) & 1u) != 0u) return COUNTER_LIT;
  return COUNTER_BOX;
}
