// The frame-rate program over the whole window, blended over the picture;
// pixels outside the box are dropped.
cbuffer Counter : register(b0) {
  CounterConstants counter;
};

float4 main(float4 position : SV_Position) : SV_Target {
  float4 c = counterColour(counter, float2(position.x, position.y));
  if (c.w == 0.0f) discard;
  return c;
}
