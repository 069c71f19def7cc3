#pragma once
// The hardware path's share of a batch: each primitive's vertices with every
// attribute the graphics card interpolates (depth, colour, S, T, Q, fog, U,
// V), and the PrimState it is drawn with, consecutive primitives of one
// drawing state sharing one. Points are one-pixel quads, lines runs of such
// points, sprites one quad and triangles themselves, as on the GS-memory path.
#include <vector>

#include "gs/gpu/gs_memory_expansion.h"

class HardwareExpansion {
public:
  explicit HardwareExpansion(int scale) : scale_(static_cast<float>(scale)) {}
  void reset(int scale) {
    clear();
    scale_ = static_cast<float>(scale);
  }
  void clear() {
    states.clear();
    stateOf.clear();
    firstVertex.clear();
    vertices.clear();
  }

  // Appends the primitive (state = primStateOf(prim)); a primitive that
  // covers nothing adds no vertices but keeps its place.
  void add(const GsPrimitive& prim, const PrimState& state);

  size_t primitives() const { return stateOf.size(); }
  // The vertices of primitives [first, end).
  u32 vertexCount(size_t first, size_t end) const { return vertexEnd(end) - firstVertex[first]; }
  u32 vertexEnd(size_t end) const {
    return end < firstVertex.size() ? firstVertex[end] : static_cast<u32>(vertices.size());
  }
  u64 bytes() const { return vertices.size() * sizeof(GpuVertex); }

  std::vector<PrimState> states;
  std::vector<u32> stateOf;      // by primitive: index into states
  std::vector<u32> firstVertex;  // by primitive
  std::vector<GpuVertex> vertices;

private:
  void addPoint(const PrimState& s, int x, int y, const PixelValues& v);
  void addVertex(float x, float y, float depth, const PixelValues& v);
  void addVertex(float x, float y, u32 zmax, const GsVertex& v, const GsVertex& colour);

  float scale_;
};
