// One case for each rule of the shader subset (gs/gpu/shader_prelude.h),
// written as the rule asks, so that the host and the graphics card give the
// same bits: rule r over the arguments a.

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
    // Doubles limited by compares, converted through float (the library's).
    double z = double(asfloat(a.x)) * double(65536) + double(asfloat(a.y));
    r = uint4(depthOfDouble(z), 0u, 0u, 0u);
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
