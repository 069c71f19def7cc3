// Runs the probe over a table of cases of eight words each (t2) and stores
// four words of results per case (u2).
ByteAddressBuffer probeCases : register(t2);
RWByteAddressBuffer probeResults : register(u2);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint at = id.x * 32u;
  uint4 r = probe(probeCases.Load4(at), probeCases.Load4(at + 16u));
  probeResults.Store4(id.x * 16u, r);
}
