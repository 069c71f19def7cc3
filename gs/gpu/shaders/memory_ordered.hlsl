// GS memory for the programs that shade pixels: read and written in primitive
// order through a rasterizer-ordered view.
RasterizerOrderedByteAddressBuffer gsMem : register(u1);
#define MEM gsMem
