// The hardware path's pixel program: one sample of a primitive that the
// graphics card rasterises, depth-tests and blends into a surface. It shades
// like the GS, drops the samples that the pass's share of the alpha test does
// not keep, and hands the blender what makes its result the GS's: the finished
// colour when it can compute the blend itself (a copy of the destination, or
// an exact blend), counts for a count surface, or the source with the weight
// f = C / 128 as the second output's alpha. fastPassSample is C++ too: the
// test kit's device runs it for every sample its rasteriser model covers.

// The FastPass block as this program reads it.
struct FastPassConstants {
  uint passMode;
  float zScale;
  uint counting;  // a count surface: channels as 5-bit counts
  uint exact;     // the program computes (A - B) x C >> 7 (+ D)
  uint weighted;  // (Cs or 0 - Cd) x C + Cd: the source weighed here, less the GS's loss
  uint destRead;  // the destination comes from the copy in t5
  float zBias;
  uint spare;
};

// What a pass does with the alpha test.
static const uint PASS_ALL = 0u;
static const uint PASS_ALPHA_PASSING = 1u;
static const uint PASS_ALPHA_FAILING = 2u;
static const uint PASS_FLOOR = 3u;

// Interpolated coordinates a hair below an exact texel edge are moved onto it
// as the GS's own arithmetic lands there: S and T by this much of Q, U, V and
// fog by 1/64.
static const float ST_NUDGE = 0.00002f;
static const float UV_NUDGE = 0.015625f;

// What one sample hands the output merger.
struct FastSample {
  bool kept;      // false: discarded
  float4 colour;  // SV_Target0
  float factor;   // SV_Target1's alpha
  float depth;    // the exported depth
};

float4 wordColour(uint w) {
  return float4(float(w & 0xFFu) / 255.0f, float((w >> 8u) & 0xFFu) / 255.0f, float((w >> 16u) & 0xFFu) / 255.0f,
                float(w >> 24u) / 255.0f);
}

// The colour word of the destination copy's sample: a count surface's counts,
// else the saturated channels as bytes. A 16-bit frame's surface holds what
// was drawn into it at 8 bits: only the bits its pixels keep are read (5 per
// colour channel, alpha bit 7), as GS memory would give them.
uint destinationWord(PrimState s, FastPassConstants k, float4 d) {
  if (k.counting != 0u)
    return from16(surfaceCount(d.x, 5u) | (surfaceCount(d.y, 5u) << 5u) | (surfaceCount(d.z, 5u) << 10u) |
                  (surfaceCount(d.w, 1u) << 15u));
  uint w = surfaceByte(d.x) | (surfaceByte(d.y) << 8u) | (surfaceByte(d.z) << 16u) | (surfaceByte(d.w) << 24u);
  if ((s.flags & F_FB16) != 0u) w = w & 0x80F8F8F8u;
  return w;
}

// What the GS's truncation of (A - B) x f >> 7 loses on average, in bytes:
// 0.5 less half the smallest step the product takes.
float truncationLoss(uint f) {
  uint lowest = f & (~f + 1u);
  if (lowest == 0u || lowest > 128u) lowest = 128u;
  return 0.5f - float(lowest) / 256.0f;
}

// Sample (sx, sy) of the state s with the interpolated colour (0..255), S, T,
// Q, fog, U, V (sixteenths of a texel) and depth z (as the depth surface
// holds it); dest is the destination copy's sample when k.destRead.
FastSample fastPassSample(PrimState s, FastPassConstants k, uint sx, uint sy, float4 colour, float4 stqf, float2 uv,
                          float z, float4 dest) {
  FastSample o;
  o.kept = false;
  o.colour = float4(0.0f, 0.0f, 0.0f, 0.0f);
  o.factor = 0.0f;
  o.depth = z;
  int x = int(sx / uint(SCALE));
  int y = int(sy / uint(SCALE));
  if (x < s.sx0 || x > s.sx1 || y < s.sy0 || y > s.sy1) return o;
  o.kept = true;
  if (k.passMode == PASS_FLOOR) return o;

  uint layer = (sy % uint(SCALE)) * uint(SCALE) + sx % uint(SCALE);
  gLayer = layer;
  int4 c = int4(colourChannel(colour.x), colourChannel(colour.y), colourChannel(colour.z), colourChannel(colour.w));
  c = shadeWith(s, c, stqf.x + ST_NUDGE * stqf.z, stqf.y + ST_NUDGE * stqf.z, stqf.z, uv.x + UV_NUDGE,
                uv.y + UV_NUDGE, stqf.w + UV_NUDGE, layer);
  if ((s.flags & F_ATE) != 0u) {
    bool passes = alphaPasses(s, c.w);
    if (k.passMode == PASS_ALPHA_FAILING ? passes : !passes) {
      o.kept = false;
      return o;
    }
  }
  int factor = ((s.blendSel >> 4u) & 3u) == BLEND_SOURCE ? c.w : s.fix;
  o.depth = float(min(uint(floorToInt(z / k.zScale + 0.001f)), s.zmax)) * k.zScale;

  bool blending = (s.flags & F_BLEND) != 0u && ((s.flags & F_PABE) == 0u || (c.w & ALPHA_TOP_BIT) != 0);
  uint word;
  if (k.destRead != 0u) {
    uint dst = destinationWord(s, k, dest);
    if ((s.flags & F_DATE) != 0u && (dst >> 31u) != ((s.flags & F_DATM) != 0u ? 1u : 0u)) {
      o.kept = false;
      return o;
    }
    if (blending) c = blend(s, c, dst);
    word = packColour(s, c);
    if (k.counting == 0u) {
      o.colour = wordColour(word);
      return o;
    }
  } else if (k.exact != 0u && blending) {
    uint aSel = s.blendSel & 3u;
    uint bSel = (s.blendSel >> 2u) & 3u;
    uint dSel = (s.blendSel >> 6u) & 3u;
    int4 v = int4(((blendInput(aSel, c.x, 0) - blendInput(bSel, c.x, 0)) * factor) >> 7,
                  ((blendInput(aSel, c.y, 0) - blendInput(bSel, c.y, 0)) * factor) >> 7,
                  ((blendInput(aSel, c.z, 0) - blendInput(bSel, c.z, 0)) * factor) >> 7, c.w);
    if (dSel == BLEND_DEST) {
      // The blender adds this to the destination or takes it away.
      uint a = uint((s.flags & F_FBA) != 0u ? (c.w | ALPHA_TOP_BIT) : c.w) & 0xFFu;
      o.colour = float4(float(max(v.x, -v.x)) / 255.0f, float(max(v.y, -v.y)) / 255.0f, float(max(v.z, -v.z)) / 255.0f,
                        float(a) / 255.0f);
      return o;
    }
    if (dSel == BLEND_SOURCE) v = int4(v.x + c.x, v.y + c.y, v.z + c.z, c.w);
    o.colour = wordColour(packColour(s, v));
    return o;
  } else {
    word = packColour(s, c);
  }

  if (k.counting != 0u) {
    // Counts the blender adds, the alpha bit written.
    o.colour = float4(float((word >> 3u) & 0x1Fu), float((word >> 11u) & 0x1Fu), float((word >> 19u) & 0x1Fu),
                      float(word >> 31u));
    return o;
  }
  o.colour = wordColour(word);
  o.factor = float(factor) / 128.0f;
  if (k.weighted != 0u && blending) {
    float f = float(factor) / 128.0f;
    float loss = truncationLoss(uint(factor));
    bool fromSource = (s.blendSel & 3u) == BLEND_SOURCE;
    o.colour.x = ((fromSource ? float(c.x) * f : 0.0f) - loss) / 255.0f;
    o.colour.y = ((fromSource ? float(c.y) * f : 0.0f) - loss) / 255.0f;
    o.colour.z = ((fromSource ? float(c.z) * f : 0.0f) - loss) / 255.0f;
  }
  return o;
}

#ifndef __cplusplus
cbuffer FastPass : register(b0) {
  FastPassConstants pass;
};
cbuffer PrimBlock : register(b2) {
  PrimState prim;
};
Texture2D<float4> destCopy : register(t5);

struct FastPixelOut {
  float4 colour : SV_Target0;
  float4 factor : SV_Target1;
#if EXPORT_DEPTH
  float depth : SV_DepthLessEqual;
#endif
};

#if EXPORT_DEPTH
FastPixelOut main(centroid noperspective float4 position : SV_Position, noperspective float4 colour : COLOUR,
                  noperspective float4 stqf : STQF, noperspective float2 uv : TEXUV) {
#else
FastPixelOut main(float4 position : SV_Position, noperspective float4 colour : COLOUR,
                  noperspective float4 stqf : STQF, noperspective float2 uv : TEXUV) {
#endif
  uint sx = truncToU32(position.x);
  uint sy = truncToU32(position.y);
  float4 dest = float4(0.0f, 0.0f, 0.0f, 0.0f);
  if (pass.destRead != 0u) dest = destCopy.Load(int3(int(sx), int(sy), 0));
  FastSample r = fastPassSample(prim, pass, sx, sy, colour, stqf, uv, position.z, dest);
  if (!r.kept) discard;
  FastPixelOut o;
  o.colour = r.colour;
  o.factor = float4(0.0f, 0.0f, 0.0f, r.factor);
#if EXPORT_DEPTH
  o.depth = r.depth;
#endif
  return o;
}
#endif
