// drawPixel for keys 0x60-0x6F, 16-bit frames: blending, no depth test.
#include "gs/pixel/draw_pixel_pipeline.h"

// Compiles drawPixel from draw_pixel_pipeline.h for each key 0x60-0x6F except 0x62, 0x66, 0x6A and
// 0x6E, whose low two bits are 2; the assert there requires each primitive's fb16 set for these
// keys.
template PixelFunctionType drawPixel<0x60>;
template PixelFunctionType drawPixel<0x61>;
template PixelFunctionType drawPixel<0x63>;
template PixelFunctionType drawPixel<0x64>;
template PixelFunctionType drawPixel<0x65>;
template PixelFunctionType drawPixel<0x67>;
template PixelFunctionType drawPixel<0x68>;
template PixelFunctionType drawPixel<0x69>;
template PixelFunctionType drawPixel<0x6B>;
template PixelFunctionType drawPixel<0x6C>;
template PixelFunctionType drawPixel<0x6D>;
template PixelFunctionType drawPixel<0x6F>;
