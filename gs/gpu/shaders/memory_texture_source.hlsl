// GS memory for the programs that read textures, which may come from a
// surface instead (texFromSurface: 0 memory, 1 colour surface, 2 count surface).
ByteAddressBuffer gsMem : register(t3);
#define MEM gsMem
#define SURFACE_TEXTURE
Texture2D<float4> texSurface : register(t4);
cbuffer TexSource : register(b1) {
  uint texFromSurface;
};
