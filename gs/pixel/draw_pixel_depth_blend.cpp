// drawPixel for keys 0x30-0x3F: the depth test and blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Compiles drawPixel for the keys 0x30-0x3F whose low two bits are not 2, twelve in all; each
// passes x as unsigned, with z, fog and the row, to shadePixel<K>.
template PixelFunctionType drawPixel<0x30>;
template PixelFunctionType drawPixel<0x31>;
template PixelFunctionType drawPixel<0x33>;
template PixelFunctionType drawPixel<0x34>;
template PixelFunctionType drawPixel<0x35>;
template PixelFunctionType drawPixel<0x37>;
template PixelFunctionType drawPixel<0x38>;
template PixelFunctionType drawPixel<0x39>;
template PixelFunctionType drawPixel<0x3B>;
template PixelFunctionType drawPixel<0x3C>;
template PixelFunctionType drawPixel<0x3D>;
template PixelFunctionType drawPixel<0x3F>;
