// The minimap's frame over its map, per pixel of the minimap's square, in
// uv (0 to 1 over the square; one pixel is 1 / size): a rounded box whose
// inside shows the map, a gold band with an outline, a shadow and a line
// along its inner edge, a gold diamond holding a red stone in each corner
// and a smaller one in the middle of each side. Distances are signed,
// negative inside; layers are laid over each other by their coverage.
struct OverConstants {
  float2 origin;  // window pixels: the square's top-left corner
  float size;     // its side in pixels
  float alpha;    // the minimap's opacity
};

static const float FRAME_HALF_SIDE = 0.46f;  // the outer box, from the centre
static const float FRAME_ROUNDING = 0.008f;
static const float FRAME_BAND = 0.036f;      // the inner edge lies this far inside
static const float FRAME_MAP_ALPHA = 0.78f;  // the map shows at least this opaque
static const float FRAME_SHADOW_HALF = 0.0035f;
static const float FRAME_LINE_INSIDE = 0.012f;
static const float FRAME_LINE_HALF = 0.0016f;
static const float FRAME_OUTLINE_HALF = 0.0025f;
static const float FRAME_CORNER_AT = 0.445f;
static const float FRAME_CORNER_RADIUS = 0.062f;
static const float FRAME_CORNER_OUTLINE = 0.005f;
static const float FRAME_CORNER_GOLD = 0.2f;  // the ramp: saturate(this - d / span)
static const float FRAME_CORNER_SPAN = 0.124f;
static const float FRAME_STONE_RADIUS = 0.024f;
static const float FRAME_STONE_RIM = 0.005f;
static const float FRAME_STONE_RED = 0.3f;
static const float FRAME_STONE_SPAN = 0.03f;
static const float FRAME_SIDE_AT = 0.452f;
static const float FRAME_SIDE_RADIUS = 0.04f;
static const float FRAME_SIDE_OUTLINE = 0.004f;
static const float FRAME_SIDE_GOLD = 0.25f;
static const float FRAME_SIDE_SPAN = 0.08f;
static const float FRAME_GOLD_TURN = 0.35f;  // the ramp is lightest here
static const float FRAME_GOLD_FADE = 0.25f;  // and leaves the light gold over this

static const float3 GOLD_DARK = float3(0.27f, 0.18f, 0.07f);
static const float3 GOLD_LIGHT = float3(0.98f, 0.88f, 0.58f);
static const float3 GOLD_MID = float3(0.66f, 0.50f, 0.22f);
static const float3 FRAME_SHADOW = float3(0.05f, 0.03f, 0.02f);
static const float3 FRAME_LINE = float3(0.52f, 0.40f, 0.18f);
static const float3 FRAME_OUTLINE = float3(0.06f, 0.04f, 0.02f);
static const float3 STONE_RIM = float3(0.05f, 0.02f, 0.02f);
static const float3 STONE_DARK = float3(0.28f, 0.02f, 0.04f);
static const float3 STONE_LIGHT = float3(0.85f, 0.12f, 0.12f);

float frameMix(float a, float b, float t) { return a + (b - a) * t; }

float3 frameMix3(float3 a, float3 b, float t) {
  return float3(frameMix(a.x, b.x, t), frameMix(a.y, b.y, t), frameMix(a.z, b.z, t));
}

// How much of the pixel a shape at signed distance d covers.
float frameCoverage(OverConstants k, float d) { return saturate(0.5f - d * k.size); }

// The outer box, centred on (0, 0).
float frameBox(float px, float py) {
  float qx = abs(px) - (FRAME_HALF_SIDE - FRAME_ROUNDING);
  float qy = abs(py) - (FRAME_HALF_SIDE - FRAME_ROUNDING);
  float ox = max(qx, 0.0f);
  float oy = max(qy, 0.0f);
  return sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0f) - FRAME_ROUNDING;
}

// A diamond of radius r around (cx, cy).
float frameDiamond(float px, float py, float cx, float cy, float r) { return abs(px - cx) + abs(py - cy) - r; }

// Dark to light up to the turn, then from light towards a darker mix.
float3 frameGold(float t) {
  if (t < FRAME_GOLD_TURN) return frameMix3(GOLD_DARK, GOLD_LIGHT, t / FRAME_GOLD_TURN);
  float past = t - FRAME_GOLD_TURN;
  float3 towards = frameMix3(GOLD_MID, GOLD_DARK, past / (1.0f - FRAME_GOLD_TURN));
  return frameMix3(GOLD_LIGHT, towards, saturate(past / FRAME_GOLD_FADE));
}

// `colour` at coverage a over `below` (not premultiplied).
float4 frameOver(float4 below, float3 colour, float a) {
  float under = below.w * (1.0f - a);
  float total = a + under;
  if (total <= 0.0f) return float4(0.0f, 0.0f, 0.0f, 0.0f);
  return float4((colour.x * a + below.x * under) / total, (colour.y * a + below.y * under) / total,
                (colour.z * a + below.z * under) / total, total);
}

// A gold diamond at distance d with its outline `outline` wide outside it.
float4 frameJewel(OverConstants k, float4 below, float d, float outline, float gold, float span) {
  float4 c = frameOver(below, FRAME_OUTLINE, frameCoverage(k, d - outline));
  return frameOver(c, frameGold(saturate(gold - d / span)), frameCoverage(k, d));
}

bool minimapFrameInside(float u, float v) { return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f; }

// The frame's colour at (u, v) over the map's sample there; its alpha
// carries the opacity.
float4 minimapFrameColour(OverConstants k, float u, float v, float4 map) {
  float px = u - 0.5f;
  float py = v - 0.5f;
  float outer = frameBox(px, py);
  float inner = outer + FRAME_BAND;
  float4 c = float4(map.x, map.y, map.z, frameMix(0.0f, max(map.w, FRAME_MAP_ALPHA), frameCoverage(k, inner)));
  c = frameOver(c, frameGold(saturate(-outer / FRAME_BAND)),
                frameCoverage(k, outer) * (1.0f - frameCoverage(k, inner)));
  c = frameOver(c, FRAME_SHADOW, frameCoverage(k, abs(inner) - FRAME_SHADOW_HALF));
  c = frameOver(c, FRAME_LINE, frameCoverage(k, abs(inner + FRAME_LINE_INSIDE) - FRAME_LINE_HALF));
  c = frameOver(c, FRAME_OUTLINE, frameCoverage(k, abs(outer) - FRAME_OUTLINE_HALF));
  // The corners and sides are the same in every quadrant.
  float ax = abs(px);
  float ay = abs(py);
  c = frameJewel(k, c, frameDiamond(ax, ay, FRAME_CORNER_AT, FRAME_CORNER_AT, FRAME_CORNER_RADIUS),
                 FRAME_CORNER_OUTLINE, FRAME_CORNER_GOLD, FRAME_CORNER_SPAN);
  float stone = frameDiamond(ax, ay, FRAME_CORNER_AT, FRAME_CORNER_AT, FRAME_STONE_RADIUS);
  c = frameOver(c, STONE_RIM, frameCoverage(k, stone));
  c = frameOver(c, frameMix3(STONE_DARK, STONE_LIGHT, saturate(FRAME_STONE_RED - stone / FRAME_STONE_SPAN)),
                frameCoverage(k, stone + FRAME_STONE_RIM));
  c = frameJewel(k, c, frameDiamond(ax, ay, 0.0f, FRAME_SIDE_AT, FRAME_SIDE_RADIUS), FRAME_SIDE_OUTLINE,
                 FRAME_SIDE_GOLD, FRAME_SIDE_SPAN);
  c = frameJewel(k, c, frameDiamond(ax, ay, FRAME_SIDE_AT, 0.0f, FRAME_SIDE_RADIUS), FRAME_SIDE_OUTLINE,
                 FRAME_SIDE_GOLD, FRAME_SIDE_SPAN);
  c.w = c.w * k.alpha;
  return c;
}
