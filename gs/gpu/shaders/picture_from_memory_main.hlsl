// The picture-from-memory program, in groups of 8 x 8 over the picture (u0).
RWTexture2D<unorm float4> picture : register(u0);
cbuffer C : register(b0) {
  PictureConstants area;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  if (id.x >= area.width || id.y >= area.height) return;
  uint c = pictureFromMemory(area, id.x, id.y);
  picture[id.xy] = float4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu),
                          float(c >> 24)) / 255.0f;
}
