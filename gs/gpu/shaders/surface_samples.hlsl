// The transfers between a surface and GS memory, one surface sample at a time:
// the write-back, the surface load and the depth load share this text (their
// own texts only bind the surface and run it), and the host compiles it too.
//
// A surface is SCALE x SCALE samples per GS pixel; sample (sx, sy) belongs to
// pixel (sx / SCALE, sy / SCALE) and lies in layer (sy mod SCALE) x SCALE +
// sx mod SCALE of GS memory. Only samples on marked pages move.

// What a surface's samples hold (SurfaceJob.kind).
static const uint SURFACE_COLOUR = 0u;  // 8-bit channels / 255 (16-bit frames after from16)
static const uint SURFACE_DEPTH = 1u;   // the depth x zFactor
static const uint SURFACE_COUNT = 2u;   // 5-bit channels and the alpha bit of a 16-bit frame

// The constant block of all three programs.
struct SurfaceJob {
  uint bp;
  uint bw;
  uint psm;
  uint kind;
  uint width;    // the surface in samples
  uint height;
  float zFactor; // write-back: depth sample to integer; depth load: integer to sample
  uint origin;   // the rectangle's top << 16 | left, in samples
  uint4 pages[4];
};

// Sample (x, y) of the rectangle the program runs over.
uint2 jobSample(SurfaceJob job, uint x, uint y) {
  return uint2((job.origin & 0xFFFFu) + x, (job.origin >> 16) + y);
}

bool sampleOnMarkedPage(SurfaceJob job, uint2 s) {
  if (s.x >= job.width || s.y >= job.height) return false;
  return pageMarked(job.pages, job.psm, job.bp, job.bw, s.x / SCALE, s.y / SCALE);
}

uint sampleLayer(uint2 s) { return (s.y % SCALE) * SCALE + s.x % SCALE; }

float unitClamped(float c) {
  if (c < 0.0f) return 0.0f;
  if (c > 1.0f) return 1.0f;
  return c;
}

// A channel in 0 .. 1 as a byte: saturated, x 255 + 0.5, truncated.
uint channelByte(float c) { return truncToU32(unitClamped(c) * 255.0f + 0.5f); }

// depth x zFactor + 0.5, truncated. Computed as the integer part and a
// rounding step, which is exact for every 24- and 16-bit depth: the sum in
// float would round 16,777,215.5 up to 2^24.
uint roundedDepth(float depth, float zFactor) {
  float v = depth * zFactor;
  uint r = truncToU32(v);
  if (v - float(r) >= 0.5f) r += 1u;
  return r;
}

// A count: rounded, wrapped to its field.
uint countField(float c, uint mask) { return truncToU32(c + 0.5f) & mask; }

// The GS pixel that a surface sample stands for.
uint writeBackValue(SurfaceJob job, float4 value) {
  if (job.kind == SURFACE_DEPTH) return roundedDepth(value.x, job.zFactor);
  if (job.kind == SURFACE_COUNT)
    return to16((countField(value.x, 31u) << 3) | (countField(value.y, 31u) << 11) |
                (countField(value.z, 31u) << 19) | (countField(value.w, 1u) << 31));
  uint c = channelByte(value.x) | (channelByte(value.y) << 8) | (channelByte(value.z) << 16) |
           (channelByte(value.w) << 24);
  if (isPsm16(job.psm)) return to16(c);
  return c;
}

#ifdef WRITABLE
// Stores the sample into its pixel of its layer (a sample on a marked page).
void writeBackSample(SurfaceJob job, uint2 s, float4 value) {
  gLayer = sampleLayer(s);
  writePixel(job.psm, job.bp, job.bw, s.x / SCALE, s.y / SCALE, writeBackValue(job, value));
}
#endif

// The sample that a pixel of GS memory gives a colour or count surface.
float4 loadedSample(SurfaceJob job, uint2 s) {
  gLayer = sampleLayer(s);
  uint p = readPixel(job.psm, job.bp, job.bw, s.x / SCALE, s.y / SCALE);
  if (job.kind == SURFACE_COUNT)
    return float4(float(p & 31u), float((p >> 5) & 31u), float((p >> 10) & 31u), float((p >> 15) & 1u));
  if (isPsm16(job.psm)) p = from16(p);
  return float4(float(p & 255u) / 255.0f, float((p >> 8) & 255u) / 255.0f, float((p >> 16) & 255u) / 255.0f,
                float(p >> 24) / 255.0f);
}

// The depth that a pixel of GS memory gives a depth surface.
float loadedDepth(SurfaceJob job, uint2 s) {
  gLayer = sampleLayer(s);
  return float(readPixel(job.psm, job.bp, job.bw, s.x / SCALE, s.y / SCALE)) * job.zFactor;
}
