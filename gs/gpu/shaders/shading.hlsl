// The shading library: texel addressing and fetch for every texture format,
// the bilinear filter, the texture function, fog, the alpha test and depth
// from the plane, as the programs that shade pixels and the texture decoder
// share them. It follows the Prim block and keeps to the subset of HLSL that
// means the same in C++ (gs/gpu/shader_prelude.h): the host compiles it too
// (gs/gpu/shading_twin.h) and tests hold it against the CPU pixel pipeline.

#ifndef __cplusplus
// The palettes, 256 final colours per slot (the host binds its own view).
StructuredBuffer<uint> cluts : register(t2);
#ifdef CACHED_TEXTURES
// The primitive's texture decoded once from GS memory, tw x th R8G8B8A8
// texels (the host binds its own view). Read only with F_CACHED.
Texture2D<float4> cachedTex : register(t6);
#endif
#endif

// Wrap modes of CLAMP.WMS and WMT.
static const uint WRAP_REPEAT = 0u;
static const uint WRAP_CLAMP = 1u;
static const uint WRAP_REGION_CLAMP = 2u;
static const uint WRAP_REGION_REPEAT = 3u;  // min masks the coordinate, max sets bits

// Texture functions of TEX0.TFX.
static const uint TFX_MODULATE = 0u;
static const uint TFX_DECAL = 1u;
static const uint TFX_HIGHLIGHT = 2u;

// Blend selectors: A, B and D pick the source colour, the destination's or
// zero; C the source alpha, the destination alpha or FIX.
static const uint BLEND_SOURCE = 0u;
static const uint BLEND_DEST = 1u;

// A loop the programs keep rolled.
#ifdef __cplusplus
#define DONT_UNROLL
#else
#define DONT_UNROLL [loop]
#endif

static const uint PALETTE_ENTRIES = 256u;
static const uint RGB_BITS = 0xFFFFFFu;
static const uint ALPHA_BITS = 0xFF000000u;
static const int ALPHA_TOP_BIT = 0x80;         // PABE gate, FBA, DATE's bit
static const int PSMCT24_DEST_ALPHA = 0x80;   // a PSMCT24 frame's alpha reads as 1.0
static const uint DEPTH24_BITS = 0xFFFFFFu;
// The largest depth a float plane gives exactly: 2^32 - 256.
static const uint DEPTH_LIMIT = 4294967040u;

// Coordinate c (any value) brought into a texture `size` texels across by the
// wrap mode, with the region bounds lo and hi compared as signed values. The
// region modes may give values at or above size; those are read as they are.
uint wrapCoord(int c, int size, uint mode, uint lo, uint hi) {
  if (mode == WRAP_REPEAT) return uint(c & (size - 1));
  if (mode == WRAP_CLAMP) return uint(c > size - 1 ? size - 1 : max(c, 0));
  if (mode == WRAP_REGION_CLAMP) return uint(min(max(c, int(lo)), int(hi)));
  return uint((c & int(lo)) | int(hi));
}

// A PSMCT24 texel with alpha TA0; with AEM black is transparent.
uint texel24(PrimState p, uint w) {
  uint rgb = w & RGB_BITS;
  if ((p.flags & F_AEM) != 0u && rgb == 0u) return 0u;
  return rgb | (p.ta0 << 24u);
}

// A 16-bit texel: alpha TA1 with bit 15 set, else 0 for black with AEM, else TA0.
uint texel16(PrimState p, uint h) {
  uint alpha = p.ta0;
  if ((h & 0x8000u) != 0u) {
    alpha = p.ta1;
  } else if ((p.flags & F_AEM) != 0u && h == 0u) {
    alpha = 0u;
  }
  return (from16(h) & RGB_BITS) | (alpha << 24u);
}

// A byte of a colour surface's channel, or of the decoded texture's:
// saturated, x 255, rounded.
uint surfaceByte(float c) {
  float s = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
  return uint(truncateToInt(s * 255.0f + 0.5f));
}

#ifdef SURFACE_TEXTURE
// A count surface's channel rounded and wrapped to `bits` bits.
uint surfaceCount(float c, uint bits) { return uint(truncateToInt(c + 0.5f)) & ((1u << bits) - 1u); }

// The texel at wrapped (x, y) of the texture surface, in the current layer.
uint surfaceTexel(PrimState p, uint x, uint y) {
  float4 c = texSurface.Load(int3(int(x * uint(SCALE) + gLayer % uint(SCALE)), int(y * uint(SCALE) + gLayer / uint(SCALE)), 0));
  if (texFromSurface == 2u)
    return texel16(p, surfaceCount(c.x, 5u) | (surfaceCount(c.y, 5u) << 5u) | (surfaceCount(c.z, 5u) << 10u) |
                          (surfaceCount(c.w, 1u) << 15u));
  uint w = surfaceByte(c.x) | (surfaceByte(c.y) << 8u) | (surfaceByte(c.z) << 16u) | (surfaceByte(c.w) << 24u);
  return p.tpsm == PSMCT24 ? texel24(p, w) : w;
}

bool textureOnSurface(PrimState p) {
  return texFromSurface == 2u || (texFromSurface == 1u && (p.tpsm == PSMCT32 || p.tpsm == PSMCT24));
}
#endif

// Texel (u, v), any whole-texel coordinates, of the current layer as RGBA
// (red in bits 0-7, alpha in 24-31). Indexed texels take the final colour
// from the primitive's palette slot; a format that is no texture format reads 0.
uint fetchTexel(PrimState p, int u, int v) {
  uint x = wrapCoord(u, p.tw, p.wms, p.minu, p.maxu);
  uint y = wrapCoord(v, p.th, p.wmt, p.minv, p.maxv);
#ifdef SURFACE_TEXTURE
  if (textureOnSurface(p)) return surfaceTexel(p, x, y);
#endif
  // One read for every format keeps the programs small.
  uint psm = p.tpsm;
  uint raw = readPixel(psm, p.tbp, p.tbw, x, y);
  uint palette = p.clutSlot * PALETTE_ENTRIES;
  if (psm == PSMT8 || psm == PSMT8H) return cluts[palette + raw];
  if (psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH) return cluts[palette + ((p.csa + raw) & 0xFFu)];
  if (psm == PSMCT32) return raw;
  if (psm == PSMCT24) return texel24(p, raw);
  if (psm == PSMCT16 || psm == PSMCT16S) return texel16(p, raw);
  return 0u;
}

// The floor of a / b for b > 0.
int floorDiv(int a, int b) {
  int q = a / b;
  if (q * b > a) q = q - 1;
  return q;
}

// The decoded texture holds the texels of layer 0 as fetchTexel gives them,
// for textures that repeat or clamp: read at the wrapped place, they are the
// texels of GS memory without its addressing and palettes.
#if defined(CACHED_TEXTURES) || defined(__cplusplus)
uint cachedTexel(PrimState p, int u, int v) {
  uint x = wrapCoord(u, p.tw, p.wms, p.minu, p.maxu);
  uint y = wrapCoord(v, p.th, p.wmt, p.minv, p.maxv);
  float4 c = cachedTex.Load(int3(int(x), int(y), 0));
  return surfaceByte(c.x) | (surfaceByte(c.y) << 8u) | (surfaceByte(c.z) << 16u) | (surfaceByte(c.w) << 24u);
}
#endif

// Sample (u, v) of a picture with grid x grid samples per texel: the texel
// it lies in, read at the layer of its place inside that texel. With
// F_CACHED the texel comes from the decoded texture.
uint fetchSample(PrimState p, int u, int v, int grid) {
#if defined(CACHED_TEXTURES) || defined(__cplusplus)
  if ((p.flags & F_CACHED) != 0u) return cachedTexel(p, u, v);
#endif
  uint saved = gLayer;
  int tu = u;
  int tv = v;
  if (grid > 1) {
    tu = floorDiv(u, grid);
    tv = floorDiv(v, grid);
    gLayer = uint(v - tv * grid) * uint(SCALE) + uint(u - tu * grid);
  }
  uint t = fetchTexel(p, tu, tv);
  gLayer = saved;
  return t;
}

// Four taps from sample (u, v) to (u + 1, v + 1), weighed in sixteenths:
// (16 - wu) x (16 - wv) for the first, wu x wv for the last. One texel is
// the taps at its own coordinates with weights 0.
struct Taps {
  int u;
  int v;
  uint wu;
  uint wv;
  int grid;
};

Taps texelTaps(int u, int v) {
  Taps t;
  t.u = u;
  t.v = v;
  t.wu = 0u;
  t.wv = 0u;
  t.grid = 1;
  return t;
}

// Samples per texel of the texture: SCALE when it comes from a surface
// drawn at the render scale, else 1.
#ifdef SURFACE_TEXTURE
int textureGrid(PrimState p) { return textureOnSurface(p) ? SCALE : 1; }
#else
#define textureGrid(p) 1
#endif

// The filter's taps at texel coordinates (u, v), texel centres at +0.5.
Taps filterTaps(float u, float v, int grid) {
  int au = floorToInt(16.0f * ((u - 0.5f) * float(grid)));
  int av = floorToInt(16.0f * ((v - 0.5f) * float(grid)));
  Taps t;
  t.u = au >> 4;
  t.v = av >> 4;
  t.wu = uint(au) & 15u;
  t.wv = uint(av) & 15u;
  t.grid = grid;
  return t;
}

// The weighed sum per channel, >> 8; a tap of weight 0 is not read. The
// programs keep the loop, so that the texel fetch is compiled once.
uint weighedTaps(PrimState p, Taps t) {
  uint4 sum = uint4(0u, 0u, 0u, 0u);
  DONT_UNROLL
  for (uint k = 0u; k < 4u; k++) {
    uint i = k & 1u;
    uint j = k >> 1u;
    uint w = (i != 0u ? t.wu : 16u - t.wu) * (j != 0u ? t.wv : 16u - t.wv);
    if (w != 0u) {
      uint texel = fetchSample(p, t.u + int(i), t.v + int(j), t.grid);
      sum.x += (texel & 0xFFu) * w;
      sum.y += ((texel >> 8u) & 0xFFu) * w;
      sum.z += ((texel >> 16u) & 0xFFu) * w;
      sum.w += (texel >> 24u) * w;
    }
  }
  return (sum.x >> 8u) | ((sum.y >> 8u) << 8u) | ((sum.z >> 8u) << 16u) | ((sum.w >> 8u) << 24u);
}

// The bilinear filter at texel coordinates (u, v).
uint filteredTexel(PrimState p, float u, float v) { return weighedTaps(p, filterTaps(u, v, textureGrid(p))); }

// A texel channel times a colour channel, 128 keeping the texel's.
int modulate(uint texel, uint shift, int c) { return (int((texel >> shift) & 0xFFu) * c) >> 7; }

// The texture function of colour c (channels 0..255) with the texel.
int4 textureFunction(PrimState p, int4 c, uint texel) {
  int ta = int(texel >> 24u);
  bool tcc = (p.flags & F_TCC) != 0u;
  int4 r = c;
  if (p.tfx == TFX_MODULATE) {
    r.x = min(modulate(texel, 0u, c.x), 255);
    r.y = min(modulate(texel, 8u, c.y), 255);
    r.z = min(modulate(texel, 16u, c.z), 255);
    if (tcc) r.w = min((ta * c.w) >> 7, 255);
  } else if (p.tfx == TFX_DECAL) {
    r.x = int(texel & 0xFFu);
    r.y = int((texel >> 8u) & 0xFFu);
    r.z = int((texel >> 16u) & 0xFFu);
    if (tcc) r.w = ta;
  } else {
    // Both highlights add the shaded alpha to the colour; the first also to
    // the texel's alpha.
    r.x = min(modulate(texel, 0u, c.x) + c.w, 255);
    r.y = min(modulate(texel, 8u, c.y) + c.w, 255);
    r.z = min(modulate(texel, 16u, c.z) + c.w, 255);
    if (tcc) r.w = p.tfx == TFX_HIGHLIGHT ? min(ta + c.w, 255) : ta;
  }
  return r;
}

// Fog: each colour channel moves towards the fog colour, (f c + (255 - f) fog) >> 8.
int fogChannel(int f, int c, int fogC) { return (f * c + (255 - f) * fogC) >> 8; }

// The fog coefficient: clamped to 0..255 and truncated; NaN gives 0.
int fogFactor(float fog) {
  if (fog > 0.0f) return fog < 255.0f ? truncateToInt(fog) : 255;
  return 0;
}

// The colour after texture and fog, for colour c at the sample's values: s,
// t, q as interpolated, u, v in sixteenths of a texel, fog 0..255; layer is
// the sample's own layer, which the texel fetch leaves set.
int4 shadeWith(PrimState p, int4 c, float s, float t, float q, float u, float v, float fog, uint layer) {
  int4 r = c;
  if ((p.flags & F_TME) != 0u) {
    int tu;
    int tv;
    uint su;
    uint sv;
    float fu;  // the filter's coordinates, in texels
    float fv;
    if ((p.flags & F_FST) != 0u) {
      int iu = truncateToInt(u);
      int iv = truncateToInt(v);
      tu = iu >> 4;
      tv = iv >> 4;
      su = ((uint(iu) & 15u) * uint(SCALE)) >> 4u;
      sv = ((uint(iv) & 15u) * uint(SCALE)) >> 4u;
      fu = u * 0.0625f;
      fv = v * 0.0625f;
    } else {
      // The reciprocal first, then each product rounded on its own: S = Q = 41
      // with a width of 256 gives texel 255, as the GS does.
      float rq = q == 0.0f ? 1.0f : 1.0f / q;
      fu = (s * rq) * float(p.tw);
      fv = (t * rq) * float(p.th);
      tu = floorToInt(fu);
      tv = floorToInt(fv);
      su = uint(max(0, min(SCALE - 1, truncateToInt((fu - float(tu)) * float(SCALE)))));
      sv = uint(max(0, min(SCALE - 1, truncateToInt((fv - float(tv)) * float(SCALE)))));
    }
    gLayer = sv * uint(SCALE) + su;
    Taps taps;
    if ((p.flags & F_LINEAR) != 0u) {
      taps = filterTaps(fu, fv, textureGrid(p));
    } else {
      taps = texelTaps(tu, tv);
    }
    uint texel = weighedTaps(p, taps);
    gLayer = layer;
    r = textureFunction(p, r, texel);
  }
  if ((p.flags & F_FGE) != 0u) {
    int f = fogFactor(fog);
    r.x = fogChannel(f, r.x, p.fogR);
    r.y = fogChannel(f, r.y, p.fogG);
    r.z = fogChannel(f, r.z, p.fogB);
  }
  return r;
}

// Attribute k's plane at (rx, ry) GS pixels from the origin, summed in this order.
float planeAt(Prim p, uint k, float rx, float ry) {
  return p.pl[3u * k] + rx * p.pl[3u * k + 1u] + ry * p.pl[3u * k + 2u];
}

// A colour channel from its plane: +0.5, truncated, clamped to 0..255.
int colourChannel(float c) { return max(0, min(255, truncateToInt(c + 0.5f))); }

// The colour at (rx, ry): the planes' with F_IIP, else the flat colour's.
int4 shade(Prim p, float rx, float ry, uint layer) {
  int4 c;
  if ((p.s.flags & F_IIP) != 0u) {
    c = int4(colourChannel(planeAt(p, PL_R, rx, ry)), colourChannel(planeAt(p, PL_G, rx, ry)),
             colourChannel(planeAt(p, PL_B, rx, ry)), colourChannel(planeAt(p, PL_A, rx, ry)));
  } else {
    c = int4(int(p.s.flat & 0xFFu), int((p.s.flat >> 8u) & 0xFFu), int((p.s.flat >> 16u) & 0xFFu), int(p.s.flat >> 24u));
  }
  return shadeWith(p.s, c, planeAt(p, PL_S, rx, ry), planeAt(p, PL_T, rx, ry), planeAt(p, PL_Q, rx, ry),
                   planeAt(p, PL_U, rx, ry), planeAt(p, PL_V, rx, ry), planeAt(p, PL_F, rx, ry), layer);
}

// The depth at (rx, ry): zConst, or the z plane summed in double, where the
// products of floats are exact.
uint depthAt(Prim p, float rx, float ry) {
  if ((p.s.flags & F_ZCONST) != 0u) return p.s.zConst;
  return depthOfDouble(double(rx) * double(p.pl[1]) + double(p.pl[0]) + double(ry) * double(p.pl[2]));
}

// The alpha test of alpha a by ATST; 7 and above is NOTEQUAL.
bool alphaPasses(PrimState p, int a) {
  if (p.atst == 0u) return false;
  if (p.atst == 1u) return true;
  if (p.atst == 2u) return a < p.aref;
  if (p.atst == 3u) return a <= p.aref;
  if (p.atst == 4u) return a == p.aref;
  if (p.atst == 5u) return a >= p.aref;
  if (p.atst == 6u) return a > p.aref;
  return a != p.aref;
}

// Blend input A, B or D by its selector.
int blendInput(uint selector, int cs, int cd) {
  if (selector == BLEND_SOURCE) return cs;
  if (selector == BLEND_DEST) return cd;
  return 0;
}

// ((A - B) x C >> 7) + D for one channel, the shift arithmetic.
int blendChannel(PrimState p, int cs, int cd, int c) {
  return (((blendInput(p.blendSel & 3u, cs, cd) - blendInput((p.blendSel >> 2u) & 3u, cs, cd)) * c) >> 7) +
         blendInput((p.blendSel >> 6u) & 3u, cs, cd);
}

// R, G, B of s blended with the destination word; alpha is never blended.
int4 blend(PrimState p, int4 s, uint dst) {
  int ad = (p.flags & F_FB24) != 0u ? PSMCT24_DEST_ALPHA : int(dst >> 24u);
  uint cSel = (p.blendSel >> 4u) & 3u;
  int c = cSel == BLEND_SOURCE ? s.w : (cSel == BLEND_DEST ? ad : p.fix);
  return int4(blendChannel(p, s.x, int(dst & 0xFFu), c), blendChannel(p, s.y, int((dst >> 8u) & 0xFFu), c),
              blendChannel(p, s.z, int((dst >> 16u) & 0xFFu), c), s.w);
}

// COLCLAMP clamps a channel to 0..255; without it the low byte stays.
uint clampChannel(PrimState p, int v) {
  if ((p.flags & F_COLCLAMP) != 0u) return uint(max(0, min(255, v)));
  return uint(v) & 0xFFu;
}

// The colour word of s: COLCLAMP on R, G, B, FBA on A.
uint packColour(PrimState p, int4 s) {
  int a = (p.flags & F_FBA) != 0u ? (s.w | ALPHA_TOP_BIT) : s.w;
  return clampChannel(p, s.x) | (clampChannel(p, s.y) << 8u) | (clampChannel(p, s.z) << 16u) |
         ((uint(a) & 0xFFu) << 24u);
}
