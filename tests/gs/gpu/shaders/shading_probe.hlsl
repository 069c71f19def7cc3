// The shading library's functions over one case: a primitive record and
// eight words, the first naming the function, the others its arguments
// (a.y to a.w, b.x to b.w). Results are four words.
static const uint SP_SHADE_WITH = 0u;  // colour a.y, s t q a.z a.w b.x, u v b.y b.z, fog b.w
static const uint SP_DEPTH_AT = 1u;    // rx a.y, ry a.z
static const uint SP_FILTER = 2u;      // u a.y, v a.z
static const uint SP_BLEND = 3u;       // colour a.y, destination a.z
static const uint SP_SHADE = 4u;       // rx a.y, ry a.z
static const uint SP_ALPHA = 5u;       // alpha a.y
static const uint SP_FETCH = 6u;       // u a.y, v a.z

int4 unpackColour(uint c) {
  return int4(int(c & 0xFFu), int((c >> 8u) & 0xFFu), int((c >> 16u) & 0xFFu), int(c >> 24u));
}

uint4 asWords(int4 c) { return uint4(uint(c.x), uint(c.y), uint(c.z), uint(c.w)); }

uint4 shadingProbe(Prim p, uint4 a, uint4 b) {
  uint4 r = uint4(0u, 0u, 0u, 0u);
  gLayer = 0u;
  if (a.x == SP_SHADE_WITH) {
    r = asWords(shadeWith(p.s, unpackColour(a.y), asfloat(a.z), asfloat(a.w), asfloat(b.x), asfloat(b.y),
                          asfloat(b.z), asfloat(b.w), 0u));
  } else if (a.x == SP_DEPTH_AT) {
    r.x = depthAt(p, asfloat(a.y), asfloat(a.z));
  } else if (a.x == SP_FILTER) {
    r.x = filteredTexel(p.s, asfloat(a.y), asfloat(a.z));
  } else if (a.x == SP_BLEND) {
    int4 c = blend(p.s, unpackColour(a.y), a.z);
    r = uint4(uint(c.x), uint(c.y), uint(c.z), packColour(p.s, c));
  } else if (a.x == SP_SHADE) {
    r = asWords(shade(p, asfloat(a.y), asfloat(a.z), 0u));
  } else if (a.x == SP_ALPHA) {
    r.x = alphaPasses(p.s, int(a.y)) ? 1u : 0u;
  } else if (a.x == SP_FETCH) {
    r.x = fetchTexel(p.s, int(a.y), int(a.z));
  }
  return r;
}
