// One case for each rule of the shader subset (gs/gpu/shader_prelude.h),
// written as the rule asks, so that the host and the graphics card give the
// same bits: rule r over the arguments a.

// A double depth in 0 .. 2^32 - 256 as u32, with compares in place of min
// and max, and the integer conversions through float (shader model 5.0 has
// none from double): hi = z / 65,536 by a multiplication with the exact
// reciprocal, corrected until 0 <= lo < 65,536, then lo truncated.
uint depthToU32(double z) {
  double limit = double(4294967040u);
  if (z >= limit) z = limit;
  if (z > double(0)) {
  } else {
    z = double(0);  // also NaN
  }
  uint hi = truncToU32(float(z * double(0.0000152587890625f)));
  double lo = z - double(float(hi)) * double(65536);
  if (lo < double(0)) {
    hi = hi - 1u;
    lo = lo + double(65536);
  }
  if (lo >= double(65536)) {
    hi = hi + 1u;
    lo = lo - double(65536);
  }
  uint li = truncToU32(float(lo));
  if (double(float(li)) > lo) li = li - 1u;
  return (hi << 16) + li;
}

uint4 ruleCase(uint rule, uint4 a) {
  uint4 r = uint4(0u, 0u, 0u, 0u);
  if (rule == 1u) {
    // Float literals with f.
    float x = asfloat(a.x);
    r = uint4(asuint(x * 0.1f), asuint(x + 0.3f), asuint(x * 1.0e-3f), asuint(x - 2.5f));
  } else if (rule == 2u) {
    // Double constants as casts of integer literals.
    double d = double(asfloat(a.x)) * double(65536) + double(3);
    r = uint4(asuint(float(d)), d >= double(4294967040u) ? 1u : 0u, asuint(float(d - double(1))), 0u);
  } else if (rule == 3u) {
    // Doubles limited by compares.
    double z = double(asfloat(a.x)) * double(65536) + double(asfloat(a.y));
    r = uint4(depthToU32(z), 0u, 0u, 0u);
  } else if (rule == 4u) {
    // Shift counts below 32.
    uint n = a.y & 31u;
    r = uint4(a.x << n, a.x >> n, uint(asint(a.x) >> n), 0u);
  } else if (rule == 5u) {
    // Signed arithmetic that may overflow, in uint.
    int s = int(a.x + a.y);
    int p = int(a.x * a.y);
    r = uint4(uint(s), uint(p), uint(s >> 31), uint(int(0u - a.x)));
  } else if (rule == 6u) {
    // Float to integer through the helpers.
    float f = asfloat(a.x);
    r = uint4(uint(truncateToInt(f)), uint(floorToInt(f)), truncToU32(f), 0u);
  } else if (rule == 7u) {
    // Large integer literals with u.
    uint n = a.x & 31u;
    r = uint4(0xFFFFFFFFu >> n, uint(int(0x80000000u) >> n), 0x80000000u / (a.y | 1u), 0u);
  }
  return r;
}
