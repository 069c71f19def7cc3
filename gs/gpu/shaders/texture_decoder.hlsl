// The texture decoder: the primitive's texture read once from GS memory, every
// format through fetchTexel of layer 0 (palettes, TEXA and AEM applied), into
// a tw x th R8G8B8A8 texture that the hardware path samples instead of GS
// memory. Texel (x, y) of the texture is the texel (x, y) of the GS texture.

// Texel (x, y) of p's texture as the decoded texture holds it.
uint decodedTexel(PrimState p, uint x, uint y) {
  gLayer = 0u;
  return fetchTexel(p, int(x), int(y));
}

// Its channels as the texture stores them, each byte / 255.
float4 decodedChannels(uint texel) {
  return float4(float(texel & 0xFFu) / 255.0f, float((texel >> 8u) & 0xFFu) / 255.0f,
                float((texel >> 16u) & 0xFFu) / 255.0f, float(texel >> 24u) / 255.0f);
}

#ifndef __cplusplus
// The decoded texture (u0) and the primitive's state (b2); in groups of 8 x 8
// over the texture.
RWTexture2D<unorm float4> decoded : register(u0);
cbuffer PrimStateBlock : register(b2) {
  PrimState decoding;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  if (id.x >= uint(decoding.tw) || id.y >= uint(decoding.th)) return;
  decoded[id.xy] = decodedChannels(decodedTexel(decoding, id.x, id.y));
}
#endif
