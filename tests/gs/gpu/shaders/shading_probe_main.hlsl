// Runs the shading probe over a table of cases: records in t3, eight words
// of arguments each in t4, four words of results each in u2.
StructuredBuffer<Prim> probePrims : register(t3);
ByteAddressBuffer probeArguments : register(t4);
RWByteAddressBuffer probeResults : register(u2);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint at = id.x * 32u;
  probeResults.Store4(id.x * 16u, shadingProbe(probePrims[id.x], probeArguments.Load4(at), probeArguments.Load4(at + 16u)));
}
