// GS memory for the programs that only read it.
ByteAddressBuffer gsMem : register(t0);
#define MEM gsMem
