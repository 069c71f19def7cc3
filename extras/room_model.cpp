#include "extras/room_model.h"

#include <optional>

#include "ee/vif_code.h"
#include "common/byte_reader.h"

namespace {

// The chunk's header.
constexpr u64 kMatrixOffsetField = 8;   // 16 floats, 4 rows of 4
constexpr u64 kItemCountField = 32;
constexpr u64 kFirstItemField = 36;
constexpr u64 kParentHolderField = 52;  // offset of a word that holds the parent array's offset
constexpr u64 kParentCountField = 64;
// Item counts and parent counts above this are damaged data.
constexpr u32 kMaxCount = 4096;

// An item: its length in bytes (0 ends the list), the part id in the top byte
// of the word at +64, then VIF commands to its end.
constexpr u64 kItemPartIdByte = 67;
constexpr u64 kItemStream = 192;

constexpr u64 kWord = 4;
// Bytes the walk steps over for a command below UNPACK, command word included.
constexpr u64 kStmaskStep = 8;   // one mask word
constexpr u64 kStrowStep = 20;   // four row or column words
// The command byte is the word's whole top byte, the interrupt bit included:
// every byte from UNPACK's up is an UNPACK.
constexpr u32 kCommandByteShift = 24;
// An index list lands at a VU address of 4 or more (the header lies below).
constexpr u32 kFirstIndexAddress = 4;

// The vertices are 12.4 fixed point.
constexpr float kFixedPointOne = 16.0f;
constexpr u64 kVertexBytes = 12;

// A strip index: bits 2-14 the vertex number counted from 1, bit 15 set for a
// vertex that closes no triangle.
constexpr u32 kIndexVertexBits = 0x7FFC;
constexpr u32 kIndexVertexShift = 2;
constexpr u32 kIndexNumberMask = 0x1FFF;
constexpr u32 kIndexNoTriangle = 0x8000;

using Point = RoomModelPart::Point;

u64 commandStep(u32 command) {
  switch (command) {
    case vif::kStmask: return kStmaskStep;
    case vif::kStrow:
    case vif::kStcol: return kStrowStep;
    default: return kWord;
  }
}

// The data bytes of an UNPACK: num vectors of vn + 1 elements of 32 >> vl
// bits, padded to whole words.
u64 unpackDataBytes(vif::Code code) {
  const u64 bits = u64{code.num()} * (code.vn() + 1) * (32u >> code.vl());
  return (bits + 31) / 32 * kWord;
}

struct Matrix {
  float m[16];
};

Matrix readMatrix(const ByteReader& chunk) {
  Matrix matrix;
  const u64 at = chunk.read<u32>(kMatrixOffsetField);
  for (u64 i = 0; i < 16; ++i) matrix.m[i] = chunk.read<float>(at + 4 * i);
  return matrix;
}

// The room-plane point of a vertex: columns 0 and 2 of the placement matrix.
Point place(const Matrix& matrix, const ByteReader& chunk, u64 at) {
  const float* m = matrix.m;
  const float g = float(chunk.read<s32>(at)) / kFixedPointOne;
  const float h = float(chunk.read<s32>(at + 4)) / kFixedPointOne;
  const float k = float(chunk.read<s32>(at + 8)) / kFixedPointOne;
  return {m[0] * g + m[4] * h + m[8] * k + m[12], m[2] * g + m[6] * h + m[10] * k + m[14]};
}

// Equal only when both coordinates compare equal; a NaN makes two points differ.
bool samePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// The item's triangles from its point list and strip indices.
std::vector<Point> decodeStrip(const std::vector<Point>& points, const std::vector<u16>& indices) {
  std::vector<Point> triangles;
  triangles.reserve(3 * indices.size());
  std::optional<Point> older, previous;
  for (const u32 v : indices) {
    if ((v & kIndexVertexBits) == 0) continue;
    const u32 number = (v >> kIndexVertexShift) & kIndexNumberMask;
    if (number > points.size()) continue;
    const Point current = points[number - 1];
    if ((v & kIndexNoTriangle) == 0 && older && previous && !samePoint(*older, *previous) &&
        !samePoint(*previous, current) && !samePoint(*older, current)) {
      triangles.insert(triangles.end(), {*older, *previous, current});
    }
    older = previous;
    previous = current;
  }
  return triangles;
}

RoomModelPart parseItem(const ByteReader& chunk, const Matrix& matrix, u64 start, u64 end) {
  RoomModelPart part{chunk.read<u8>(start + kItemPartIdByte), {}};
  std::vector<Point> points;
  std::vector<u16> indices;
  u64 at = start + kItemStream;
  while (!runsPast(at, kWord, end)) {
    const vif::Code code{chunk.read<u32>(at)};
    const u32 command = code.bits >> kCommandByteShift;
    if (command < vif::kUnpack) {
      at += commandStep(command);
      continue;
    }
    at += kWord;
    const u32 num = code.num();
    const bool v3_32 = code.vn() == vif::kV3 && code.vl() == vif::kVl32;
    const bool v4_16 = code.vn() == vif::kV4 && code.vl() == vif::kVl16;
    // Vertices and indices count only where the item holds them whole: data
    // read on past the item would let every item of a chunk take up the same
    // later bytes again, and the triangles of a damaged chunk could then fill
    // the host's memory.
    if (v3_32 && num != 0 && points.empty()) {
      points.reserve(num);
      for (u64 i = 0; i < num && !runsPast(at + kVertexBytes * i, kVertexBytes, end); ++i)
        points.push_back(place(matrix, chunk, at + kVertexBytes * i));
    } else if (v4_16 && num != 0 && code.addr() >= kFirstIndexAddress) {
      for (u64 i = 0; i < 4 * u64{num} && !runsPast(at + 2 * i, 2, end); ++i)
        indices.push_back(chunk.read<u16>(at + 2 * i));
    }
    at += unpackDataBytes(code);
  }
  part.triangles = decodeStrip(points, indices);
  return part;
}

std::vector<s16> readParents(const ByteReader& chunk) {
  std::vector<s16> parents;
  const u32 count = chunk.read<u32>(kParentCountField);
  const u32 holder = chunk.read<u32>(kParentHolderField);
  if (holder == 0 || count > kMaxCount) return parents;
  const u64 at = chunk.read<u32>(holder);
  for (u64 i = 0; i < count; ++i) parents.push_back(chunk.read<s16>(at + 2 * i));
  return parents;
}

}  // namespace

RoomModel parseRoomModel(std::span<const u8> bytes) {
  const ByteReader chunk(bytes);
  RoomModel model;
  const u32 items = chunk.read<u32>(kItemCountField);
  if (items > kMaxCount) return model;
  const Matrix matrix = readMatrix(chunk);
  u64 start = chunk.read<u32>(kFirstItemField);
  for (u32 i = 0; i < items; ++i) {
    const u32 length = chunk.read<u32>(start);
    if (length == 0 || runsPast(start, length, chunk.size())) break;
    model.parts.push_back(parseItem(chunk, matrix, start, start + length));
    start += length;
  }
  model.parents = readParents(chunk);
  return model;
}
