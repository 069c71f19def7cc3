// One triangle that covers the viewport: vertex 0 at the top left, 1 two
// viewports to the right, 2 two viewports down; uv runs 0 to 1 over the
// viewport.
struct FullScreenVertex {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

FullScreenVertex main(uint id : SV_VertexID) {
  FullScreenVertex v;
  v.uv = float2(float((id & 1) * 2), float(id & 2));
  v.position = float4(2.0f * v.uv.x - 1.0f, 1.0f - 2.0f * v.uv.y, 0.0f, 1.0f);
  return v;
}
