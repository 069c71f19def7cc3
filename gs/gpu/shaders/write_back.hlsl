// Stores a surface's samples on marked pages into GS memory (u0): the surface
// in t0, groups of 8 x 8 over the rectangle of those pages.
Texture2D<float4> surface : register(t0);
cbuffer C : register(b0) {
  SurfaceJob job;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint2 s = jobSample(job, id.x, id.y);
  if (sampleOnMarkedPage(job, s)) writeBackSample(job, s, surface[s]);
}
