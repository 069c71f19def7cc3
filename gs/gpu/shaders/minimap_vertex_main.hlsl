// The minimap vertex program: the mesh in t0 (12-byte vertices), the Map
// block in b0; the plain-colour program shades its triangles.
struct MinimapMeshVertex {
  float x;
  float y;
  uint colour;
};
StructuredBuffer<MinimapMeshVertex> mesh : register(t0);
cbuffer Map : register(b0) {
  MapConstants map;
};

struct MinimapVertexOut {
  float4 position : SV_Position;
  float4 colour : COLOR0;
};

MinimapVertexOut main(uint id : SV_VertexID) {
  MinimapMeshVertex v = mesh[min(id, max(map.meshVertices, 1u) - 1u)];
  MinimapPoint p = minimapPoint(map, id, v.x, v.y, v.colour);
  MinimapVertexOut o;
  o.position = p.position;
  o.colour = p.colour;
  return o;
}
