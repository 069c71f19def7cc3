// The picture-from-surface program with its pixels stored as words (u2) in
// place of the picture texture, for a driver that runs storage buffers only.
Texture2D<float4> surface : register(t0);
RWByteAddressBuffer pictureWords : register(u2);
cbuffer C : register(b0) {
  SurfacePictureConstants source;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  if (id.x >= source.width || id.y >= source.height) return;
  uint2 at = surfacePictureSample(source, id.x, id.y);
  pictureWords.Store((id.y * source.width + id.x) * 4u,
                     surfacePicturePixel(source, surface.Load(int3(int(at.x), int(at.y), 0))));
}
