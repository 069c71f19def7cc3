#pragma once
// The Windows icon file: a directory of 32-bit images, each a bitmap header,
// BGRA pixels bottom row first and a 1-bit AND mask.
#include <span>
#include <vector>

#include "common/types.h"
#include "extras/icon_image.h"

// One image of the file: its side in pixels and its encoded data.
struct IconFileImage {
  int size = 0;
  std::vector<u8> data;
};

// The image's data as the file stores it: the 40-byte bitmap header (height
// doubled for the mask), the pixels with their colours taken out of the
// premultiplied form, then the mask, whose bit is set where alpha is 0.
std::vector<u8> encodeIconImage(const IconImage& image);

// The whole file: its header, one directory entry per image in the order
// given, then the images' data one after another.
std::vector<u8> iconFileBytes(std::span<const IconFileImage> images);
