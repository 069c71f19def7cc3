// drawPixel for keys 0x50-0x5F, 16-bit frames: the depth test, no blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Emits the twelve drawPixel instances of 0x50-0x5F; the four keys with K & 3 equal to 2 get none.
// Each call hands its finished values to shadePixel<K> as one SourceColour and one PixelTexture.
template PixelFunctionType drawPixel<0x50>;
template PixelFunctionType drawPixel<0x51>;
template PixelFunctionType drawPixel<0x53>;
template PixelFunctionType drawPixel<0x54>;
template PixelFunctionType drawPixel<0x55>;
template PixelFunctionType drawPixel<0x57>;
template PixelFunctionType drawPixel<0x58>;
template PixelFunctionType drawPixel<0x59>;
template PixelFunctionType drawPixel<0x5B>;
template PixelFunctionType drawPixel<0x5C>;
template PixelFunctionType drawPixel<0x5D>;
template PixelFunctionType drawPixel<0x5F>;
