#pragma once
// The bands of 16 rows in which the GS workers draw, and the bands a primitive
// record draws in.
#include "common/types.h"
#include "gs/gs_primitive.h"
#include "gs/gs_raster.h"

// Bands of 16 rows cover y 0 to 2,047.
inline constexpr u32 kGsBands = BandRows::kRows / BandRows::kBandHeight;

// The rows a record may draw in (inclusive), by kind, inside the scissor;
// false when it draws in none.
bool recordRows(GsPrimitiveKind kind, const GsVertex* v, const GsDrawState& state, int& first, int& last);
inline bool recordRows(const GsPrimitive& record, int& first, int& last) {
  return recordRows(record.kind, record.v, record, first, last);
}

// The bands a record draws in: the first in the high byte, the last in the
// low one; kNoBands (first above last) when it draws in none.
using BandSpan = u16;
inline constexpr BandSpan kNoBands = 1 << 8;
BandSpan recordBands(GsPrimitiveKind kind, const GsVertex* v, const GsDrawState& state);
inline BandSpan recordBands(const GsPrimitive& record) { return recordBands(record.kind, record.v, record); }
constexpr u32 firstBand(BandSpan span) { return u32{span} >> 8; }
constexpr u32 lastBand(BandSpan span) { return u32{span} & 0xFFu; }

// A record whose rows in different bands address the same words: column x
// of a row lies in the pages of the row 32 x (x / (64 x FBW)) lower (64 x for
// 16-bit buffers), so a scissor reaching past the buffer's width reaches into
// other rows, and a buffer running past the end of memory meets its start.
bool rowsShareWords(const GsDrawState& state);

// A record that reads texels, or depth words, in rows that other bands of its
// batch write, or whose rows share words with other bands' rows: its batch is
// drawn record after record by one worker.
bool readsAcrossBands(const GsDrawState& state);
