// Touches the library from a compute program under each memory binding, for
// the compile check alone.
RWByteAddressBuffer checkResults : register(u2);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint4 pages[4];
  for (uint i = 0u; i < 4u; i++) pages[i] = uint4(i, i, i, i);
  gLayer = id.x % LAYERS;
  uint v = readPixel(PSMT4, 0u, 2u, id.x, id.y) + (pageMarked(pages, PSMCT16, 0u, 1u, id.x, id.y) ? 1u : 0u);
#ifdef WRITABLE
  writePixel(PSMT8, 64u, 2u, id.x, id.y, v);
#endif
#ifdef SURFACE_TEXTURE
  v += texFromSurface + asuint(texSurface.Load(int3(id.xy, 0)).x);
#endif
  checkResults.Store((id.y * 8u + id.x) * 4u, to16(from16(v)) + uint(floorToInt(float(v) * 0.5f)));
}
