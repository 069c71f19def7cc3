#include <vector>

#include "common/byte_reader.h"
#include "extras/game_memory.h"
#include "extras/minimap.h"

namespace {

constexpr const char* kFileDataName = "FILEDATA.BIN";

// The game's tables in EE RAM: the map-block index of each area (0: no map),
// and for each index the address of the block's file record.
constexpr u32 kAreaBlockIndices = 0x952CE0;
constexpr u32 kBlockRecords = 0x938C08;
// A file record: word 0's upper half is the block's first sector counted from
// FILEDATA.BIN's, word 1 its length in units of 8 bytes.
constexpr u32 kRecordSectorShift = 16;
constexpr u64 kRecordLengthUnit = 8;
// A larger block is a damaged record. The length is worked out in 64 bits:
// in 32, a word 1 above 0x1FFFFFFF would wrap to a small length.
constexpr u64 kMaxBlockBytes = 0x2000000;

// The block's header, its directory of 16-byte entries (+0 model key, +12
// chunk length) and the chunks, each starting on a 128-byte boundary.
constexpr u64 kChunkCountField = 16;
constexpr u64 kDirectoryField = 20;
constexpr u32 kMaxChunks = 4096;
constexpr u64 kDirectoryEntry = 16;
constexpr u64 kEntryKey = 0;
constexpr u64 kEntryLength = 12;
constexpr u64 kChunkAlign = 128;

constexpr u64 alignChunk(u64 position) { return (position + kChunkAlign - 1) & ~(kChunkAlign - 1); }

}  // namespace

void Minimap::loadArea(s32 area) {
  currentArea = area;
  models.clear();
  if (!filedata) filedata = disc.lookup(kFileDataName);
  // EE addresses are 32-bit: the table offsets wrap as the game's would.
  const u32 index = readGame<u32>(memory, kAreaBlockIndices + 4 * u32(area));
  if (!filedata || index == 0) return;
  const u32 record = readGame<u32>(memory, kBlockRecords + 4 * index);
  const u32 sectorWord = readGame<u32>(memory, record);
  const u32 lengthWord = readGame<u32>(memory, record + 4);
  const u64 length = lengthWord * kRecordLengthUnit;
  if (length == 0 || length > kMaxBlockBytes) return;
  const u64 sectors = (length + Iso9660::kSectorSize - 1) / Iso9660::kSectorSize;
  const u64 first = u64{sectorWord >> kRecordSectorShift} + filedata->lba;
  // A block past the image's end is never allocated.
  if (runsPast(first, sectors, disc.imageSize() / Iso9660::kSectorSize)) return;
  std::vector<u8> block(sectors * Iso9660::kSectorSize);
  if (!disc.readSectors(u32(first), u32(sectors), block.data())) return;
  loadBlock(block);
}

void Minimap::loadBlock(std::span<const u8> bytes) {
  const ByteReader block(bytes);
  const u32 chunks = block.read<u32>(kChunkCountField);
  const u64 directory = block.read<u32>(kDirectoryField);
  if (chunks > kMaxChunks) return;
  u64 position = alignChunk(directory + kDirectoryEntry * chunks);
  for (u64 i = 0; i < chunks; ++i) {
    const u64 entry = directory + kDirectoryEntry * i;
    const u32 key = block.read<u32>(entry + kEntryKey);
    const u32 length = block.read<u32>(entry + kEntryLength);
    if (runsPast(position, length, block.size())) return;
    // A later chunk with the same key replaces the earlier one.
    models.insert_or_assign(key, parseRoomModel(bytes.subspan(position, length)));
    position = alignChunk(position + length);
  }
}
