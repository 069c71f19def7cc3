// Writes one pixel per invocation, all at once: cases of eight words (psm,
// bp, bw, x, y, value, layer, unused) in t2.
ByteAddressBuffer writeCases : register(t2);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint4 a = writeCases.Load4(id.x * 32u);
  uint4 b = writeCases.Load4(id.x * 32u + 16u);
  gLayer = b.z;
  writePixel(a.x, a.y, a.z, a.w, b.x, b.y);
}
