// drawPixel for keys 0x10-0x1F: the depth test, no blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Emits twelve drawPixel instances for 0x10-0x1F, none where K & 3 is 2. Each instance packs R, G,
// B, A into a SourceColour and S, T, Q, U, V into a PixelTexture for shadePixel<K>.
template PixelFunctionType drawPixel<0x10>;
template PixelFunctionType drawPixel<0x11>;
template PixelFunctionType drawPixel<0x13>;
template PixelFunctionType drawPixel<0x14>;
template PixelFunctionType drawPixel<0x15>;
template PixelFunctionType drawPixel<0x17>;
template PixelFunctionType drawPixel<0x18>;
template PixelFunctionType drawPixel<0x19>;
template PixelFunctionType drawPixel<0x1B>;
template PixelFunctionType drawPixel<0x1C>;
template PixelFunctionType drawPixel<0x1D>;
template PixelFunctionType drawPixel<0x1F>;
