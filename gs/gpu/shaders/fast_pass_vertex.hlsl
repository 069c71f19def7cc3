// The hardware path's vertex program: sample coordinates onto the
// (2048 x SCALE)^2 viewport, the GS depth as the depth surface holds it, and
// colour, S, T, Q, fog, U and V passed on to be interpolated linearly across
// the screen (the GS does not correct for perspective either). The clip
// position is C++ too: the test kit's device runs it for every vertex.

// The FastPass block as this program reads it: zBias in the seventh place.
struct FastVertexConstants {
  uint passMode;
  float zScale;
  uint spare0;
  uint spare1;
  uint spare2;
  uint spare3;
  float zBias;
  uint spare4;
};

// A vertex at sample coordinates (x, y) with GS depth `depth`.
float4 fastClipPosition(FastVertexConstants k, float2 position, float depth) {
  float side = 1024.0f * float(SCALE);  // half the viewport
  return float4(position.x / side - 1.0f, 1.0f - position.y / side, (depth - k.zBias) * k.zScale, 1.0f);
}

#ifndef __cplusplus
cbuffer FastPass : register(b0) {
  FastVertexConstants pass;
};

struct FastVertexOut {
  float4 position : SV_Position;
  noperspective float4 colour : COLOUR;
  noperspective float4 stqf : STQF;
  noperspective float2 uv : TEXUV;
};

FastVertexOut main(float2 position : POSITION, uint prim : PRIM, float depth : DEPTH, float4 colour : COLOUR,
                   float4 stqf : STQF, float2 uv : TEXUV) {
  FastVertexOut o;
  o.position = fastClipPosition(pass, position, depth);
  o.colour = colour;
  o.stqf = stqf;
  o.uv = uv;
  return o;
}
#endif
