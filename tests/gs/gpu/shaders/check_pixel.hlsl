// Touches the library from a pixel program on the rasterizer-ordered GS
// memory, for the compile check alone.
float4 main(float4 position : SV_Position) : SV_Target {
  uint x = truncToU32(position.x);
  uint y = truncToU32(position.y);
  uint at = layerByte(addr32(0u, 10u, x, y));
  uint old = MEM.Load(at);
  MEM.InterlockedAnd(at, 0xFF00FFFFu);
  MEM.InterlockedOr(at, from16(old & 0xFFFFu) & 0x00FF0000u);
  return float4(float(readPixel(PSMCT24, 0u, 10u, x, y) & 0xFFu), 0.0f, 0.0f, 1.0f);
}
