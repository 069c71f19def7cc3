// The picture-from-surface program, in groups of 8 x 8 over the picture:
// the surface in t0, the picture in u0.
Texture2D<float4> surface : register(t0);
RWTexture2D<unorm float4> picture : register(u0);
cbuffer C : register(b0) {
  SurfacePictureConstants source;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  if (id.x >= source.width || id.y >= source.height) return;
  uint2 at = surfacePictureSample(source, id.x, id.y);
  uint c = surfacePicturePixel(source, surface.Load(int3(int(at.x), int(at.y), 0)));
  picture[id.xy] = float4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu),
                          float(c >> 24)) / 255.0f;
}
