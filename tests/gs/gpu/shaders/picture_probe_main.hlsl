// The picture-from-memory program with its pixels stored as words (u2) in
// place of the picture texture, for a driver that runs storage buffers only.
RWByteAddressBuffer pictureWords : register(u2);
cbuffer C : register(b0) {
  PictureConstants area;
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  if (id.x >= area.width || id.y >= area.height) return;
  pictureWords.Store((id.y * area.width + id.x) * 4u, pictureFromMemory(area, id.x, id.y));
}
