// The palette program: one invocation per entry; the palettes in u1.
RWStructuredBuffer<uint> cluts : register(u1);
cbuffer C : register(b0) {
  PaletteConstants palette;
};

[numthreads(256, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint j = id.x;
  cluts[palette.slot * PALETTE_ENTRIES + j] = paletteEntry(palette, j, cluts[palette.prev * PALETTE_ENTRIES + j]);
}
