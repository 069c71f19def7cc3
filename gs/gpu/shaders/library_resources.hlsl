// What the shader library uses besides GS memory, in HLSL alone (the host's
// counterparts are in gs/gpu/shader_prelude.h): the swizzle tables as the
// renderer uploads them, and the layer the current invocation works on.
ByteAddressBuffer swizzleBuffer : register(t1);
static uint gLayer = 0u;
