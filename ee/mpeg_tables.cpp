/*
 * Builds the variable-length-code lookup tables that the IPU's bit reader indexes. Each source
 * list gives codes as bit strings, spaced only for reading, with the values they decode to;
 * expandCodeRows writes every code into all slots whose leading bits equal it, so a single peek of
 * kLookupBits bits finds any code with one index. makeTables fills the tables from kRowLists in
 * order, the two coefficient tables also taking the shared long codes, and buildMpegTables builds
 * the set once per process and hands out that one instance. A malformed or overlapping code throws
 * logic_error during the build.
 */
#include "ee/mpeg_tables.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace mpeg {
namespace {

// Short aliases for the macroblock-type flags, so each type table keeps one row per code; a row's
// value is an OR of them.
constexpr s16 kQ = kMbQuant, kF = kMbMotionForward, kB = kMbMotionBackward, kP = kMbPattern, kI = kMbIntra;

// Table B-1, then macroblock_escape and macroblock_stuffing.
constexpr CodeRow kMacroblockAddressIncrement[] = {
    {"1", 1},              {"011", 2},            {"010", 3},            {"0011", 4},
    {"0010", 5},           {"0001 1", 6},         {"0001 0", 7},         {"0000 111", 8},
    {"0000 110", 9},       {"0000 1011", 10},     {"0000 1010", 11},     {"0000 1001", 12},
    {"0000 1000", 13},     {"0000 0111", 14},     {"0000 0110", 15},     {"0000 0101 11", 16},
    {"0000 0101 10", 17},  {"0000 0101 01", 18},  {"0000 0101 00", 19},  {"0000 0100 11", 20},
    {"0000 0100 10", 21},  {"0000 0100 011", 22}, {"0000 0100 010", 23}, {"0000 0100 001", 24},
    {"0000 0100 000", 25}, {"0000 0011 111", 26}, {"0000 0011 110", 27}, {"0000 0011 101", 28},
    {"0000 0011 100", 29}, {"0000 0011 011", 30}, {"0000 0011 010", 31}, {"0000 0011 001", 32},
    {"0000 0011 000", 33}, {"0000 0001 000", kMacroblockEscape}, {"0000 0001 111", kMacroblockStuffing},
};

// D pictures: intra macroblocks only.
constexpr CodeRow kMacroblockTypeD[] = {{"1", kI}};
// Table B-2.
constexpr CodeRow kMacroblockTypeI[] = {{"1", kI}, {"01", kQ | kI}};
// Table B-3.
constexpr CodeRow kMacroblockTypeP[] = {
    {"1", kF | kP},        {"01", kP},        {"001", kF},      {"0001 1", kI},
    {"0001 0", kQ | kF | kP}, {"0000 1", kQ | kP}, {"0000 01", kQ | kI},
};
// Table B-4.
constexpr CodeRow kMacroblockTypeB[] = {
    {"10", kF | kB},           {"11", kF | kB | kP},   {"010", kB},          {"011", kB | kP},
    {"0010", kF},              {"0011", kF | kP},      {"0001 1", kI},       {"0001 0", kQ | kF | kB | kP},
    {"0000 11", kQ | kF | kP}, {"0000 10", kQ | kB | kP}, {"0000 01", kQ | kI},
};

// Table B-9.
constexpr CodeRow kCodedBlockPattern[] = {
    {"111", 60},        {"1101", 4},        {"1100", 8},        {"1011", 16},       {"1010", 32},
    {"1001 1", 12},     {"1001 0", 48},     {"1000 1", 20},     {"1000 0", 40},     {"0111 1", 28},
    {"0111 0", 44},     {"0110 1", 52},     {"0110 0", 56},     {"0101 1", 1},      {"0101 0", 61},
    {"0100 1", 2},      {"0100 0", 62},     {"0011 11", 24},    {"0011 10", 36},    {"0011 01", 3},
    {"0011 00", 63},    {"0010 111", 5},    {"0010 110", 9},    {"0010 101", 17},   {"0010 100", 33},
    {"0010 011", 6},    {"0010 010", 10},   {"0010 001", 18},   {"0010 000", 34},   {"0001 1111", 7},
    {"0001 1110", 11},  {"0001 1101", 19},  {"0001 1100", 35},  {"0001 1011", 13},  {"0001 1010", 49},
    {"0001 1001", 21},  {"0001 1000", 41},  {"0001 0111", 14},  {"0001 0110", 50},  {"0001 0101", 22},
    {"0001 0100", 42},  {"0001 0011", 15},  {"0001 0010", 51},  {"0001 0001", 23},  {"0001 0000", 43},
    {"0000 1111", 25},  {"0000 1110", 37},  {"0000 1101", 26},  {"0000 1100", 38},  {"0000 1011", 29},
    {"0000 1010", 45},  {"0000 1001", 53},  {"0000 1000", 57},  {"0000 0111", 30},  {"0000 0110", 46},
    {"0000 0101", 54},  {"0000 0100", 58},  {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// Table B-10 without the sign bit.
constexpr CodeRow kMotionCode[] = {
    {"1", 0},             {"01", 1},            {"001", 2},           {"0001", 3},
    {"0000 11", 4},       {"0000 101", 5},      {"0000 100", 6},      {"0000 011", 7},
    {"0000 0101 1", 8},   {"0000 0101 0", 9},   {"0000 0100 1", 10},  {"0000 0100 01", 11},
    {"0000 0100 00", 12}, {"0000 0011 11", 13}, {"0000 0011 10", 14}, {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// Table B-11.
constexpr CodeRow kDmvector[] = {{"0", 0}, {"10", 1}, {"11", -1}};

// Table B-12.
constexpr CodeRow kDctDcSizeLuminance[] = {
    {"100", 0},    {"00", 1},        {"01", 2},          {"101", 3},         {"110", 4},          {"1110", 5},
    {"1111 0", 6}, {"1111 10", 7},   {"1111 110", 8},    {"1111 1110", 9},   {"1111 1111 0", 10}, {"1111 1111 1", 11},
};

// Table B-13.
constexpr CodeRow kDctDcSizeChrominance[] = {
    {"00", 0},      {"01", 1},        {"10", 2},          {"110", 3},           {"1110", 4},           {"1111 0", 5},
    {"1111 10", 6}, {"1111 110", 7},  {"1111 1110", 8},   {"1111 1111 0", 9},   {"1111 1111 10", 10}, {"1111 1111 11", 11},
};

// The codes from 12 bits on that both coefficient tables share: {code, run,
// level}, the sign bit following.
constexpr CodeRow kDctCoefficientsLong[] = {
    {"0000 0001 1100", 3, 3}, {"0000 0001 0010", 4, 3}, {"0000 0001 1110", 6, 2}, {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2}, {"0000 0001 1111", 17, 1}, {"0000 0001 1010", 18, 1}, {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1}, {"0000 0001 0110", 21, 1}, {"0000 0000 1011 0", 1, 6}, {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5}, {"0000 0000 1001 1", 3, 4}, {"0000 0000 1001 0", 5, 3}, {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2}, {"0000 0000 1111 1", 22, 1}, {"0000 0000 1111 0", 23, 1}, {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1}, {"0000 0000 1101 1", 26, 1}, {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17}, {"0000 0000 0111 01", 0, 18}, {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20}, {"0000 0000 0110 10", 0, 21}, {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23}, {"0000 0000 0101 11", 0, 24}, {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26}, {"0000 0000 0101 00", 0, 27}, {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29}, {"0000 0000 0100 01", 0, 30}, {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32}, {"0000 0000 0010 111", 0, 33}, {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35}, {"0000 0000 0010 100", 0, 36}, {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38}, {"0000 0000 0010 001", 0, 39}, {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8}, {"0000 0000 0011 110", 1, 9}, {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11}, {"0000 0000 0011 011", 1, 12}, {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14}, {"0000 0000 0001 0011", 1, 15}, {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17}, {"0000 0000 0001 0000", 1, 18}, {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2}, {"0000 0000 0001 1001", 12, 2}, {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2}, {"0000 0000 0001 0110", 15, 2}, {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1}, {"0000 0000 0001 1110", 28, 1}, {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1}, {"0000 0000 0001 1011", 31, 1},
};

// Table B-14, with "11" for run 0, level 1 (the first coefficient of a
// non-intra block, "1", is the block decoder's own case).
constexpr CodeRow kDctCoefficientsZero[] = {
    {"10", kEndOfBlock},        {"0000 01", kEscape},        {"11", 0, 1},                {"011", 1, 1},
    {"0100", 0, 2},             {"0101", 2, 1},              {"0010 1", 0, 3},            {"0011 1", 3, 1},
    {"0011 0", 4, 1},           {"0001 10", 1, 2},           {"0001 11", 5, 1},           {"0001 01", 6, 1},
    {"0001 00", 7, 1},          {"0000 110", 0, 4},          {"0000 100", 2, 2},          {"0000 111", 8, 1},
    {"0000 101", 9, 1},         {"0010 0110", 0, 5},         {"0010 0001", 0, 6},         {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},        {"0010 0111", 10, 1},        {"0010 0011", 11, 1},        {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},       {"0000 0010 10", 0, 7},      {"0000 0011 00", 1, 4},      {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},     {"0000 0010 01", 5, 2},      {"0000 0011 10", 14, 1},     {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},    {"0000 0001 1101", 0, 8},    {"0000 0001 1000", 0, 9},    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},  {"0000 0001 1011", 1, 5},    {"0000 0001 0100", 2, 4},    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13}, {"0000 0000 1100 0", 0, 14}, {"0000 0000 1011 1", 0, 15},
};

// Table B-15.
constexpr CodeRow kDctCoefficientsOne[] = {
    {"0110", kEndOfBlock},      {"0000 01", kEscape},        {"10", 0, 1},                {"010", 1, 1},
    {"110", 0, 2},              {"0010 1", 2, 1},            {"0111", 0, 3},              {"0011 1", 3, 1},
    {"0001 10", 4, 1},          {"0011 0", 1, 2},            {"0001 11", 5, 1},           {"0000 110", 6, 1},
    {"0000 100", 7, 1},         {"1110 0", 0, 4},            {"0000 111", 2, 2},          {"0000 101", 8, 1},
    {"1111 000", 9, 1},         {"1110 1", 0, 5},            {"0001 01", 0, 6},           {"1111 001", 1, 3},
    {"0010 0110", 3, 2},        {"1111 010", 10, 1},         {"0010 0001", 11, 1},        {"0010 0101", 12, 1},
    {"0010 0100", 13, 1},       {"0001 00", 0, 7},           {"0010 0111", 1, 4},         {"1111 1100", 2, 3},
    {"1111 1101", 4, 2},        {"0000 0010 0", 5, 2},       {"0000 0010 1", 14, 1},      {"0000 0011 1", 15, 1},
    {"0000 0011 01", 16, 1},    {"1111 011", 0, 8},          {"1111 100", 0, 9},          {"0010 0011", 0, 10},
    {"0010 0010", 0, 11},       {"0010 0000", 1, 5},         {"0000 0011 00", 2, 4},      {"1111 1010", 0, 12},
    {"1111 1011", 0, 13},       {"1111 1110", 0, 14},        {"1111 1111", 0, 15},
};

// The order here must match the targets array in makeTables: the static_assert there checks only
// the count, so two swapped entries would fill each other's tables. The two coefficient tables
// also name kDctCoefficientsLong, so the long codes they share are written once and expanded into
// both.
constexpr NamedRows kRowLists[] = {
    {"macroblock_address_increment", kMacroblockAddressIncrement},
    {"macroblock_type D", kMacroblockTypeD},
    {"macroblock_type I", kMacroblockTypeI},
    {"macroblock_type P", kMacroblockTypeP},
    {"macroblock_type B", kMacroblockTypeB},
    {"coded_block_pattern", kCodedBlockPattern},
    {"motion_code", kMotionCode},
    {"dmvector", kDmvector},
    {"dct_dc_size_luminance", kDctDcSizeLuminance},
    {"dct_dc_size_chrominance", kDctDcSizeChrominance},
    {"DCT coefficients table zero", kDctCoefficientsZero, kDctCoefficientsLong},
    {"DCT coefficients table one", kDctCoefficientsOne, kDctCoefficientsLong},
};

// expandCodeRows treats a slot of length 0 as empty, so every slot of the new Tables must start at
// length 0 for its overlap check to hold.
std::unique_ptr<Tables> makeTables() {
  auto t = std::make_unique<Tables>();
  // The four macroblockType entries take the D, I, P and B lists in that order, matching
  // kRowLists.
  CodeTable* const targets[] = {
      &t->macroblockAddressIncrement, &t->macroblockType[0], &t->macroblockType[1], &t->macroblockType[2],
      &t->macroblockType[3],          &t->codedBlockPattern,  &t->motionCode,          &t->dmvector,
      &t->dctDcSizeLuminance,         &t->dctDcSizeChrominance, &t->dctCoefficientsZero, &t->dctCoefficientsOne,
  };
  static_assert(std::size(targets) == std::size(kRowLists));
  // Own rows go in first, then the shared ones; the overlap check spans both, so a long code that
  // collides with a table's own code throws as well.
  for (size_t k = 0; k < std::size(kRowLists); ++k) {
    expandCodeRows(kRowLists[k].rows, *targets[k]);
    expandCodeRows(kRowLists[k].sharedRows, *targets[k]);
  }
  return t;
}

}  // namespace

// Throws on the first bad row, leaving the rows before it already written into table.
void expandCodeRows(std::span<const CodeRow> rows, CodeTable& table) {
  for (const CodeRow& row : rows) {
    u32 bits = 0;
    u32 length = 0;
    for (const char* c = row.code; *c != '\0'; ++c) {
      // Anything but 0 or 1 is skipped, so the spaces only group digits: "0000 0101 11" is 10 bits
      // long.
      if (*c != '0' && *c != '1') continue;
      bits = bits << 1 | static_cast<u32>(*c - '0');
      ++length;
    }
    // The code text goes into the message, so a bad row can be found in the source lists.
    if (length == 0 || length > kLookupBits) throw std::logic_error(std::string("bad MPEG code ") + row.code);
    // Every index whose top `length` bits are the code.
    const u32 first = bits << (kLookupBits - length);
    const u32 count = 1u << (kLookupBits - length);
    for (u32 index = first; index < first + count; ++index) {
      // A filled slot means one code is a prefix of another or a duplicate, which would make the
      // decode ambiguous.
      if (table[index].length != 0) throw std::logic_error(std::string("overlapping MPEG code ") + row.code);
      // The length lets readCode advance by exactly the code's bits; slots no code reaches keep
      // length 0, which readCode treats as starved when fewer than the lookup's bits are present
      // and otherwise returns without consuming anything.
      table[index] = {row.value, row.extra, static_cast<u8>(length)};
    }
  }
}

// The same named source lists that makeTables expands, in kRowLists' order; they live in static
// storage, so the span stays valid for the whole process.
std::span<const NamedRows> codeRowLists() { return kRowLists; }

// A function-local static is built once even with concurrent first callers, who wait until it is
// done; if makeTables throws, nothing is stored and the next call tries again.
const Tables& buildMpegTables() {
  // About 3 MiB, built once per process whatever the number of IPUs.
  static const std::unique_ptr<Tables> tables = makeTables();
  // The reference stays valid until the program exits, and the tables are never changed after the
  // build.
  return *tables;
}

}  // namespace mpeg
