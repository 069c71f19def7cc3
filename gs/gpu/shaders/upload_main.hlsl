// The upload program: one invocation per pixel, laid out as
// GsGpuTransferGroups (65,536 invocations to a row of groups).
ByteAddressBuffer uploadData : register(t0);
cbuffer C : register(b0) {
  UploadConstants upload;
};

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint i = id.y * 65536u + id.x;
  if (i >= upload.count) return;
  uint w = uploadWord(upload, i);
  uploadPixel(upload, i, uploadData.Load(w * 4u), uploadData.Load(w * 4u + 4u));
}
