// The minimap's vertices in the map target: the area's mesh around the
// player, then the three corners of the player's arrow at the centre. A mesh
// vertex (x, y) in map units lands at ((x - centre x) x zoom, -(y - centre y)
// x zoom) with its colour; the arrow points along the facing direction.
struct MapConstants {
  float2 centre;  // map units
  float zoom;     // clip units per map unit
  uint meshVertices;
  float2 facing;  // a unit vector in map axes
  float arrow;    // the arrow's length in clip units
  float spare;
};

struct MinimapPoint {
  float4 position;
  float4 colour;
};

static const float MINIMAP_ARROW_BACK = 0.7f;  // the back corners, along -facing
static const float MINIMAP_ARROW_SIDE = 0.6f;  // and out to each side
static const float4 MINIMAP_ARROW_COLOUR = float4(1.0f, 0.9f, 0.1f, 1.0f);
static const float MINIMAP_CHANNEL = 255.0f;

// Red in bits 0-7, green 8-15, blue 16-23; the top byte is not read.
float4 minimapMeshColour(uint colour) {
  return float4(float(colour & 0xFFu) / MINIMAP_CHANNEL, float((colour >> 8) & 0xFFu) / MINIMAP_CHANNEL,
                float((colour >> 16) & 0xFFu) / MINIMAP_CHANNEL, 1.0f);
}

MinimapPoint minimapMeshPoint(MapConstants k, float x, float y, uint colour) {
  MinimapPoint p;
  p.position = float4((x - k.centre.x) * k.zoom, -((y - k.centre.y) * k.zoom), 0.0f, 1.0f);
  p.colour = minimapMeshColour(colour);
  return p;
}

// Corner 0 is the tip, 1 and 2 the back corners on either side.
MinimapPoint minimapArrowPoint(MapConstants k, uint corner) {
  float sideX = k.facing.y;
  float sideY = -k.facing.x;
  float x = k.facing.x;
  float y = k.facing.y;
  if (corner != 0u) {
    float side = MINIMAP_ARROW_SIDE;
    if (corner == 2u) side = -MINIMAP_ARROW_SIDE;
    x = -MINIMAP_ARROW_BACK * k.facing.x + side * sideX;
    y = -MINIMAP_ARROW_BACK * k.facing.y + side * sideY;
  }
  MinimapPoint p;
  p.position = float4(x * k.arrow, -(y * k.arrow), 0.0f, 1.0f);
  p.colour = MINIMAP_ARROW_COLOUR;
  return p;
}

// Vertex `id` of the mesh-and-arrow list; mesh vertices come from their
// (x, y, colour).
MinimapPoint minimapPoint(MapConstants k, uint id, float x, float y, uint colour) {
  if (id < k.meshVertices) return minimapMeshPoint(k, x, y, colour);
  return minimapArrowPoint(k, id - k.meshVertices);
}
