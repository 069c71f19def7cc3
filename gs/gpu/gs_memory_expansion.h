#pragma once
// The GS-memory path's share of a batch: every primitive as Prim records with
// its planes and the triangles that cover its pixels on the (2048 x SCALE)^2
// viewport. Points are one-pixel quads, lines runs of such points (the walk
// the CPU rasteriser takes), sprites one quad and triangles themselves.
#include <array>
#include <vector>

#include "gs/gpu/gpu_prim.h"
#include "gs/gs_raster.h"
#include "gs/gs_records.h"

// A vertex of both draw paths. The GS-memory programs read the position and
// the record index alone.
struct GpuVertex {
  float x, y;  // sample coordinates: a GS position (x, y) is (x SCALE + 0.5, y SCALE + 0.5)
  u32 prim;    // index of the Prim record (hardware path: of the PrimState)
  float depth;
  float colour[4];  // R, G, B, A, 0 to 255
  float stqf[4];    // S, T, Q and fog
  float uv[2];      // texels x 16
};
static_assert(sizeof(GpuVertex) == 56);

class GsMemoryExpansion {
public:
  // A run streams in chunks of at most this many bytes of records and vertices.
  static constexpr u64 kChunkBytes = u64{16} << 20;
  static constexpr u32 kQuadVertices = 6;
  static constexpr u64 kPointBytes = sizeof(Prim) + kQuadVertices * sizeof(GpuVertex);

  explicit GsMemoryExpansion(int scale) : scale_(static_cast<float>(scale)) {}
  // Empties the expansion for a batch at the render scale.
  void reset(int scale) {
    clear();
    scale_ = static_cast<float>(scale);
  }

  // Appends the primitive's records and vertices; the vertices' record
  // indices count from the first record of the chunk. Nothing for a
  // primitive that covers no pixel, nor for kind 7. `state` is
  // primStateOf(prim), which consecutive primitives share.
  void add(const GsPrimitive& prim, const PrimState& state);
  void add(const GsPrimitive& prim) { add(prim, primStateOf(prim)); }
  // The most bytes add may append for the primitive.
  static u64 bytesAtMost(const GsPrimitive& prim);

  // Adds the primitive to the chunk, handing the chunk to flush() first and
  // starting a new one when the primitive might not fit.
  template <typename Flush>
  void addChunked(const GsPrimitive& prim, const PrimState& state, Flush flush) {
    if (!prims.empty() && bytes() + bytesAtMost(prim) > kChunkBytes) {
      flush();
      clear();
    }
    add(prim, state);
  }
  template <typename Flush>
  void addChunked(const GsPrimitive& prim, Flush flush) {
    addChunked(prim, primStateOf(prim), flush);
  }

  u64 bytes() const { return prims.size() * sizeof(Prim) + vertices.size() * sizeof(GpuVertex); }
  bool empty() const { return vertices.empty(); }
  void clear() {
    prims.clear();
    vertices.clear();
  }

  // Every field of a record and a vertex is written as it is added.
  std::vector<Prim, UnwrittenAllocator<Prim>> prims;
  std::vector<GpuVertex, UnwrittenAllocator<GpuVertex>> vertices;

private:
  Prim& constantRecord(const PrimState& state, u32 z, u32 colour);
  void addPoint(const PrimState& state, int x, int y, const PixelValues& v);
  void addSprite(const PrimState& state, const GsVertex& v0, const GsVertex& v1);
  void addTriangle(const GsPrimitive& prim, const PrimState& state);
  // Vertices at GS pixel positions, for the last record.
  template <size_t n>
  void addVertices(const std::array<std::array<float, 2>, n>& at);
  void addQuad(float x0, float y0, float x1, float y1);

  float scale_;
};
