// The picture over the letterbox viewport, sampled with s0 (point at scale 1,
// linear above).
Texture2D<float4> picture : register(t0);
SamplerState pictureSampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  return picture.Sample(pictureSampler, uv);
}
