#pragma once
// The four lane masks of the 8-pixel kernel: which lanes are still drawn and,
// per lane, the write flags of the scalar form (WriteFlags).
#include "gs/pixel/lanes.h"

struct LaneMasks {
  Lanes live;    // lanes still drawn: none off here reads or writes a frame or depth word
  Lanes colour;  // writeFb: the colour word is stored and counted
  Lanes alpha;   // writeAlpha: off keeps the destination's bits 24-31
  Lanes depth;   // writeZ: the depth is stored

  // A group of count pixels before any stage: colour and alpha on in every
  // lane, depth as the depth stage leaves it.
  static LaneMasks group(int count) { return {lanes::firstLanes(count), lanes::allOn(), lanes::allOn(), lanes::none()}; }
};
