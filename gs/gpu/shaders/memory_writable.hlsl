// GS memory for the compute programs that write it.
RWByteAddressBuffer gsMem : register(u0);
#define MEM gsMem
#define WRITABLE
