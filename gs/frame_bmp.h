#pragma once
// A read-out picture as the bytes of a frame-dump BMP file: 32 bits per pixel,
// rows from the top (negative height), each pixel as B, G, R, A.
#include <span>
#include <string>

#include "common/types.h"

// pixels holds width x height words with R in bits 0-7, G 8-15, B 16-23, A 24-31.
std::string frameBmp(std::span<const u32> pixels, u32 width, u32 height);
