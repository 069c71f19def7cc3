// drawPixel for keys 0x00-0x0F: neither depth nor blending.
#include "gs/pixel/draw_pixel_pipeline.h"

// Instantiates drawPixel, typed as PixelFunctionType, for the twelve keys 0x00 to 0x0F whose two
// low bits are not 2, so 0x02, 0x06, 0x0A and 0x0E get no instance.
template PixelFunctionType drawPixel<0x00>;
template PixelFunctionType drawPixel<0x01>;
template PixelFunctionType drawPixel<0x03>;
template PixelFunctionType drawPixel<0x04>;
template PixelFunctionType drawPixel<0x05>;
template PixelFunctionType drawPixel<0x07>;
template PixelFunctionType drawPixel<0x08>;
template PixelFunctionType drawPixel<0x09>;
template PixelFunctionType drawPixel<0x0B>;
template PixelFunctionType drawPixel<0x0C>;
template PixelFunctionType drawPixel<0x0D>;
template PixelFunctionType drawPixel<0x0F>;
