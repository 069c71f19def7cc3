// drawPixel for keys 0x70-0x7F, 16-bit frames: the depth test and blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Instantiates drawPixel for twelve keys of 0x70-0x7F, skipping 0x72, 0x76, 0x7A and 0x7E; a
// primitive without fb16 given one of these trips the assert comparing fb16 with the key's frame
// bit.
template PixelFunctionType drawPixel<0x70>;
template PixelFunctionType drawPixel<0x71>;
template PixelFunctionType drawPixel<0x73>;
template PixelFunctionType drawPixel<0x74>;
template PixelFunctionType drawPixel<0x75>;
template PixelFunctionType drawPixel<0x77>;
template PixelFunctionType drawPixel<0x78>;
template PixelFunctionType drawPixel<0x79>;
template PixelFunctionType drawPixel<0x7B>;
template PixelFunctionType drawPixel<0x7C>;
template PixelFunctionType drawPixel<0x7D>;
template PixelFunctionType drawPixel<0x7F>;
