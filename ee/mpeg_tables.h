#pragma once
// The MPEG-2 tables the IPU decodes with: the variable-length codes of the
// standard's Annex B as lookup tables indexed by the next 16 bits of the
// stream, the two coefficient scans, the non-linear quantiser scale and the
// default intra matrix.
#include <array>
#include <span>

#include "common/types.h"

namespace mpeg {

// One row of a code table as the standard prints it: the code's bits ('0'
// and '1'; other characters, such as the spaces between groups of four, are
// skipped), its value and, for the coefficient tables, the level.
struct CodeRow {
  const char* code;
  s16 value;
  u8 extra = 0;
};

// What the next 16 bits of the stream decode to: length 0 where no code
// begins with them.
struct Code {
  s16 value = 0;
  u8 extra = 0;
  u8 length = 0;
};

inline constexpr unsigned kLookupBits = 16;
using CodeTable = std::array<Code, 1u << kLookupBits>;

// The coefficient tables' run for end of block and for escape.
inline constexpr s16 kEndOfBlock = -1;
inline constexpr s16 kEscape = -2;
// macroblock_address_increment's two codes that are no increment.
inline constexpr s16 kMacroblockStuffing = 34;
inline constexpr s16 kMacroblockEscape = 35;

// macroblock_type flags.
inline constexpr s16 kMbIntra = 1 << 0;
inline constexpr s16 kMbPattern = 1 << 1;
inline constexpr s16 kMbMotionBackward = 1 << 2;
inline constexpr s16 kMbMotionForward = 1 << 3;
inline constexpr s16 kMbQuant = 1 << 4;

struct Tables {
  CodeTable macroblockAddressIncrement;
  // Indexed by the picture coding type & 3: D, I, P, B.
  std::array<CodeTable, 4> macroblockType;
  CodeTable codedBlockPattern;
  CodeTable motionCode;  // magnitudes; the sign bit follows a code of value other than 0
  CodeTable dmvector;
  CodeTable dctDcSizeLuminance;
  CodeTable dctDcSizeChrominance;
  // The run (kEndOfBlock, kEscape) as value, the level as extra; the sign bit follows.
  CodeTable dctCoefficientsZero;
  CodeTable dctCoefficientsOne;
};

// The tables, built on the first call in the process (any thread) and kept
// until it ends.
const Tables& buildMpegTables();

// Expands rows into a table; throws std::logic_error "overlapping MPEG code
// <code>" when a row covers an index that an earlier row already holds.
void expandCodeRows(std::span<const CodeRow> rows, CodeTable& table);

// The rows behind each table, for the checks of the tables themselves: its
// own rows and the rows it shares with another table.
struct NamedRows {
  const char* name;
  std::span<const CodeRow> rows;
  std::span<const CodeRow> sharedRows = {};
};
std::span<const NamedRows> codeRowLists();

// Coefficient index in scan order -> raster position in the 8x8 block.
inline constexpr std::array<u8, 64> kZigZagScan = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
inline constexpr std::array<u8, 64> kAlternateScan = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// quantiser_scale by quantiser_scale_code when q_scale_type is 1.
inline constexpr std::array<u8, 32> kNonLinearQuantiserScale = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20, 22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// The default intra quantiser matrix, raster order.
inline constexpr std::array<u8, 64> kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,  //
};
// The default non-intra matrix is flat.
inline constexpr u8 kDefaultNonIntraWeight = 16;

}  // namespace mpeg
