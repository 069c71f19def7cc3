// The minimap frame program over the whole window, blended over the
// picture: the resolved map in t0 (linear sampler s0), the Over block in b0;
// pixels outside the minimap's square are dropped.
Texture2D<float4> minimap : register(t0);
SamplerState minimapSampler : register(s0);
cbuffer Over : register(b0) {
  OverConstants frame;
};

float4 main(float4 position : SV_Position) : SV_Target {
  float u = (position.x - frame.origin.x) / frame.size;
  float v = (position.y - frame.origin.y) / frame.size;
  if (!minimapFrameInside(u, v)) discard;
  return minimapFrameColour(frame, u, v, minimap.Sample(minimapSampler, float2(u, v)));
}
