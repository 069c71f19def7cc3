// Loads a depth surface from GS memory (t0) on marked pages: drawn over the
// surface with the full-screen triangle, the scissor on the rectangle; every
// other sample keeps its depth.
cbuffer C : register(b0) {
  SurfaceJob job;
};

float main(float4 position : SV_Position) : SV_Depth {
  uint2 s = uint2(truncToU32(position.x), truncToU32(position.y));
  if (!sampleOnMarkedPage(job, s)) discard;
  return loadedDepth(job, s);
}
