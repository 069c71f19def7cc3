// Loads a colour surface (a count surface with COUNT) from GS memory (t0) on
// marked pages: the surface in u0, groups of 8 x 8 over the rectangle.
#ifdef COUNT
RWTexture2D<float4> surface : register(u0);
#else
RWTexture2D<snorm float4> surface : register(u0);
#endif
cbuffer C : register(b0) {
  SurfaceJob job;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint2 s = jobSample(job, id.x, id.y);
  if (sampleOnMarkedPage(job, s)) surface[s] = loadedSample(job, s);
}
