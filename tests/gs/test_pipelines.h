#pragma once
// Stand-ins for the pixel pipeline, so that the rasteriser's set-up can be
// checked on its own: counting and painting writers into a 32-bit frame, and
// recorders of every call with its values.
#include <vector>

#include "gs/gs.h"

namespace testing_support {

// Adds 1 to the frame word of each pixel: coverage counts.
inline void countPixel(Gs* gs, const GsPrimitive*, const RowAddress* row, int x, u32, int, int, int, int, float, float,
                       float, int, int, u8) {
  gs->memory.words()[row->frame.at(static_cast<u32>(x))] += 1;
}
inline void countSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart*, const GsVertex*) {
  RowAddress row;
  makeRowAddress(&row, *prim, static_cast<u32>(y));
  for (int x = first; x <= last; ++x) gs->memory.words()[row.frame.at(static_cast<u32>(x))] += 1;
}

// Stores one colour per primitive: the pixel's colour, or the flat vertex's.
inline u32 rgba(int r, int g, int b, int a) {
  return static_cast<u32>(r & 0xFF) | static_cast<u32>(g & 0xFF) << 8 | static_cast<u32>(b & 0xFF) << 16 |
         static_cast<u32>(a & 0xFF) << 24;
}
inline void paintPixel(Gs* gs, const GsPrimitive*, const RowAddress* row, int x, u32, int r, int g, int b, int a,
                       float, float, float, int, int, u8) {
  gs->memory.words()[row->frame.at(static_cast<u32>(x))] = rgba(r, g, b, a);
}
inline void paintSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart*,
                      const GsVertex* flat) {
  RowAddress row;
  makeRowAddress(&row, *prim, static_cast<u32>(y));
  for (int x = first; x <= last; ++x) gs->memory.words()[row.frame.at(static_cast<u32>(x))] = rgba(flat->R, flat->G, flat->B, flat->A);
}

// Every call with what it was given.
struct PixelCall {
  u32 frameBase;  // the row's frame base, which names the row
  int x;
  PixelValues values;
};
struct SpanCall {
  int y, first, last;
  SpanStart start;
  GsVertex flat;
};
struct CallLog {
  std::vector<PixelCall> pixels;
  std::vector<SpanCall> spans;
};
inline thread_local CallLog* callLog = nullptr;

inline void recordPixel(Gs*, const GsPrimitive*, const RowAddress* row, int x, u32 z, int r, int g, int b, int a,
                        float s, float t, float q, int u, int v, u8 fog) {
  callLog->pixels.push_back({row->frame.base, x, PixelValues{z, r, g, b, a, s, t, q, u, v, fog}});
}
inline void recordSpan(Gs*, const GsPrimitive*, int y, int first, int last, const SpanStart* start,
                       const GsVertex* flat) {
  callLog->spans.push_back({y, first, last, *start, *flat});
}

// A primitive drawing into a 32-bit frame at block 0, 1,024 pixels wide, with
// the whole 1,024 x 1,024 area as its scissor and the given functions.
inline GsPrimitive framePrimitive(GsPrimitiveKind kind, PixelFunction pixel, SpanFunction span) {
  GsPrimitive p;
  p.kind = kind;
  p.fbw = 16;
  p.zpsm = kPsmZ32;
  p.zbp = 0x2000;
  p.sx1 = 1023;
  p.sy1 = 1023;
  p.pixelFunction = pixel;
  p.spanFunction = span;
  return p;
}

inline GsVertex at(s32 x, s32 y) {
  GsVertex v;
  v.x = x;
  v.y = y;
  return v;
}

// The frame word of pixel (x, y) of framePrimitive's buffer.
inline u32 frameWord(const Gs& gs, int x, int y) { return gs.memory.read(kPsmCt32, 0, 16, x, y); }

}  // namespace testing_support
