#pragma once
// The minimap as the main thread publishes it once per frame and the
// presenter reads it on the graphics thread: a view (visibility, where the
// player stands and faces, opacity, the mesh's version) and the mesh, a
// triangle list in map units. The presenter's back end sees only these
// records, so they live here rather than with the minimap itself.
#include <cstddef>
#include <mutex>
#include <vector>

#include "common/types.h"

struct MinimapVertex {
  struct Point {
    float x = 0;
    float y = 0;
  };

  Point at;        // map units
  u32 colour = 0;  // red in bits 0-7, green 8-15, blue 16-23; the top byte is not read
};
// The element of the presenter's vertex buffer: no padding.
static_assert(sizeof(MinimapVertex) == 12);

struct MinimapView {
  u8 visible = 0;  // nonzero: draw the overlay
  float centreX = 0;  // the player, map units: the middle of the drawn map
  float centreY = 0;
  float facingX = 0;  // the player's heading, a unit vector in map axes
  float facingY = 1;
  float alpha = 1;       // opacity, 0 to 1
  u64 meshVersion = 0;   // how many times the published mesh was replaced
};
static_assert(sizeof(MinimapView) == 32);
static_assert(offsetof(MinimapView, meshVersion) == 24);

// What the writer publishes. It holds the mutex only to move a finished mesh
// in (raising the version) and to copy a view; the reader only to copy.
struct MinimapPublication {
  std::mutex mutex;
  MinimapView published;
  std::vector<MinimapVertex> mesh;  // vertices 3k, 3k+1 and 3k+2 form triangle k
};

// The reader's side: its own copy of the view and of the mesh, the mesh
// copied again only when the published version moved on.
struct MinimapCopy {
  MinimapView view;
  std::vector<MinimapVertex> mesh;
  u64 meshVersion = 0;  // the version `mesh` holds; the empty start is version 0

  void copyFrom(MinimapPublication& from) {
    const std::lock_guard lock(from.mutex);
    if (from.published.meshVersion != meshVersion) {
      mesh = from.mesh;
      meshVersion = from.published.meshVersion;
    }
    view = from.published;
  }
};
