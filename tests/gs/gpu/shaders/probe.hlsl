// The library's functions over one case of a table: the case's first word
// names the function, the other seven are its arguments (a.y to a.w, b.x to
// b.w). Probes at PROBE_RULES and above run the subset rules' cases.
static const uint PROBE_READ = 0u;     // readPixel(psm, bp, bw, x, y) at layer b.z, and its field
static const uint PROBE_PAGE = 1u;     // pageMarked(psm, bp, bw, x, y) with only page b.z in the set
static const uint PROBE_COLOUR = 2u;   // from16, to16 and to16(from16) of a.y
static const uint PROBE_RULES = 16u;   // ruleCase(fn - PROBE_RULES, b)

uint4 probe(uint4 a, uint4 b) {
  uint4 r = uint4(0u, 0u, 0u, 0u);
  if (a.x == PROBE_READ) {
    gLayer = b.z;
    PixelField f = pixelField(a.y, a.z, a.w, b.x, b.y);
    r = uint4(readPixel(a.y, a.z, a.w, b.x, b.y), f.word, f.shift, f.mask);
    gLayer = 0u;
  } else if (a.x == PROBE_PAGE) {
    uint4 pages[4];
    for (uint i = 0u; i < 4u; i++) pages[i] = uint4(0u, 0u, 0u, 0u);
    uint p = b.z & 511u;
    pages[p >> 7][(p >> 5) & 3u] = 1u << (p & 31u);
    r.x = pageMarked(pages, a.y, a.z, a.w, b.x, b.y) ? 1u : 0u;
  } else if (a.x == PROBE_COLOUR) {
    r = uint4(from16(a.y), to16(a.y), to16(from16(a.y)), 0u);
  } else if (a.x >= PROBE_RULES) {
    r = ruleCase(a.x - PROBE_RULES, b);
  }
  return r;
}
