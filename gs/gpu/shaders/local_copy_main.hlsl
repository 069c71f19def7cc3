// The local-copy program: one invocation per pixel, laid out as
// GsGpuTransferGroups; the copy buffer in u1.
RWStructuredBuffer<uint> copyBuffer : register(u1);
cbuffer C : register(b0) {
  CopyConstants copy;
};

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint i = id.y * 65536u + id.x;
  if (i >= copy.count) return;
  if (copy.scatter == 0u) {
    copyBuffer[i] = copyGather(copy, i);
  } else {
    copyScatter(copy, i, copyBuffer[i]);
  }
}
