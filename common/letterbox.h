#pragma once
// The picture's place in the window: the largest 4:3 (or 16:9) rectangle of
// the client area, centred; integer divisions, computed in 64 bits so that a
// client side times a ratio term stays exact at any size.
#include "common/types.h"

struct Letterbox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Letterbox&) const = default;
};

constexpr Letterbox letterbox(int clientWidth, int clientHeight, bool wide) {
  const s64 num = wide ? 16 : 4;
  const s64 den = wide ? 9 : 3;
  int width = clientWidth;
  int height = clientHeight;
  if (s64{clientWidth} * den > s64{clientHeight} * num) {
    width = static_cast<int>(s64{clientHeight} * num / den);
  } else {
    height = static_cast<int>(s64{clientWidth} * den / num);
  }
  return {(clientWidth - width) / 2, (clientHeight - height) / 2, width, height};
}
