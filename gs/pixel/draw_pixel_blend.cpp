// drawPixel for keys 0x20-0x2F: blending, no depth test.
#include "gs/pixel/draw_pixel_pipeline.h"

// Instantiates drawPixel for each key 0x20-0x2F except 0x22, 0x26, 0x2A and 0x2E; drawPixel's
// assert expects fb16 clear on the primitive for these keys, whose frame bit is off.
template PixelFunctionType drawPixel<0x20>;
template PixelFunctionType drawPixel<0x21>;
template PixelFunctionType drawPixel<0x23>;
template PixelFunctionType drawPixel<0x24>;
template PixelFunctionType drawPixel<0x25>;
template PixelFunctionType drawPixel<0x27>;
template PixelFunctionType drawPixel<0x28>;
template PixelFunctionType drawPixel<0x29>;
template PixelFunctionType drawPixel<0x2B>;
template PixelFunctionType drawPixel<0x2C>;
template PixelFunctionType drawPixel<0x2D>;
template PixelFunctionType drawPixel<0x2F>;
