// drawPixel for keys 0x40-0x4F, 16-bit frames: neither depth nor blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Builds the drawPixel instances for 0x40-0x4F, leaving out every key whose low two bits are 2, so
// twelve remain; each wraps its arguments and defers the whole pipeline to shadePixel<K> for one
// pixel.
template PixelFunctionType drawPixel<0x40>;
template PixelFunctionType drawPixel<0x41>;
template PixelFunctionType drawPixel<0x43>;
template PixelFunctionType drawPixel<0x44>;
template PixelFunctionType drawPixel<0x45>;
template PixelFunctionType drawPixel<0x47>;
template PixelFunctionType drawPixel<0x48>;
template PixelFunctionType drawPixel<0x49>;
template PixelFunctionType drawPixel<0x4B>;
template PixelFunctionType drawPixel<0x4C>;
template PixelFunctionType drawPixel<0x4D>;
template PixelFunctionType drawPixel<0x4F>;
