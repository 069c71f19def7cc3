// The GS-memory vertex program: sample coordinates onto the (2048 x SCALE)^2
// viewport, so that a coordinate of k covers sample column k; the record
// index passes through unchanged.
struct GsMemoryVertexOut {
  float4 position : SV_Position;
  nointerpolation uint prim : PRIM;
};

GsMemoryVertexOut main(float2 position : POSITION, uint prim : PRIM) {
  GsMemoryVertexOut o;
  float side = 1024.0f * float(SCALE);  // half the viewport
  o.position = float4(position.x / side - 1.0f, 1.0f - position.y / side, 0.0f, 1.0f);
  o.prim = prim;
  return o;
}
