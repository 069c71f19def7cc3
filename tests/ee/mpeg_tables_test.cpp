// The MPEG tables: the code tables against Kraft's inequality and their own
// rows, the zig-zag scan against the published construction, the guard
// against overlapping codes.
#include "ee/mpeg_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

u32 codeLength(const char* code) {
  u32 n = 0;
  for (const char* c = code; *c != '\0'; ++c) n += *c == '0' || *c == '1';
  return n;
}

// A prefix code's lengths satisfy sum 2^-length <= 1; a complete code
// (every long enough bit string begins with a code) gives exactly 1.
TEST(MpegTables, KraftsInequalityHoldsForEveryTable) {
  for (const mpeg::NamedRows& list : mpeg::codeRowLists()) {
    double sum = 0;
    for (const auto rows : {list.rows, list.sharedRows}) {
      for (const mpeg::CodeRow& row : rows) sum += std::ldexp(1.0, -static_cast<int>(codeLength(row.code)));
    }
    EXPECT_LE(sum, 1.0) << list.name;
    const std::string name = list.name;
    if (name == "dct_dc_size_luminance" || name == "dct_dc_size_chrominance" || name == "dmvector") {
      EXPECT_EQ(sum, 1.0) << list.name;
    }
  }
}

// Every row is found at every index its code begins, with its value, extra
// and length; an index no row covers holds length 0.
TEST(MpegTables, EachRowFillsTheIndicesItsCodeBegins) {
  const mpeg::Tables& t = mpeg::buildMpegTables();
  const mpeg::CodeTable* const tables[] = {
      &t.macroblockAddressIncrement, &t.macroblockType[0], &t.macroblockType[1], &t.macroblockType[2],
      &t.macroblockType[3],          &t.codedBlockPattern,  &t.motionCode,          &t.dmvector,
      &t.dctDcSizeLuminance,         &t.dctDcSizeChrominance, &t.dctCoefficientsZero, &t.dctCoefficientsOne,
  };
  ASSERT_EQ(std::size(tables), mpeg::codeRowLists().size());
  for (size_t k = 0; k < std::size(tables); ++k) {
    const mpeg::NamedRows& list = mpeg::codeRowLists()[k];
    std::vector<bool> covered(1u << mpeg::kLookupBits);
    for (const auto rows : {list.rows, list.sharedRows}) {
      for (const mpeg::CodeRow& row : rows) {
        u32 bits = 0;
        const u32 length = codeLength(row.code);
        for (const char* c = row.code; *c != '\0'; ++c) {
          if (*c == '0' || *c == '1') bits = bits << 1 | static_cast<u32>(*c - '0');
        }
        const u32 first = bits << (16 - length);
        for (u32 i = first; i < first + (1u << (16 - length)); ++i) {
          covered[i] = true;
          const mpeg::Code& e = (*tables[k])[i];
          ASSERT_EQ(e.length, length) << list.name << " " << row.code;
          ASSERT_EQ(e.value, row.value) << list.name << " " << row.code;
          ASSERT_EQ(e.extra, row.extra) << list.name << " " << row.code;
        }
      }
    }
    for (u32 i = 0; i < covered.size(); ++i) {
      if (!covered[i]) {
        ASSERT_EQ((*tables[k])[i].length, 0) << list.name << " index " << i;
      }
    }
  }
}

// Values the decoder relies on, as the standard gives them.
TEST(MpegTables, KnownCodes) {
  const mpeg::Tables& t = mpeg::buildMpegTables();
  struct Case {
    const char* what;
    const mpeg::CodeTable& table;
    u32 index;  // the code's bits at the top of 16
    s16 value;
    u8 extra;
    u8 length;
  };
  const Case cases[] = {
      {"increment 1", t.macroblockAddressIncrement, 0x8000, 1, 0, 1},
      {"increment 33", t.macroblockAddressIncrement, 0x0300, 33, 0, 11},
      {"macroblock_escape", t.macroblockAddressIncrement, 0x0100, 35, 0, 11},
      {"macroblock_stuffing", t.macroblockAddressIncrement, 0x01E0, 34, 0, 11},
      {"P 1", t.macroblockType[2], 0x8000, 10, 0, 1},
      {"B 0001 0", t.macroblockType[3], 0x1000, 30, 0, 5},
      {"I 01", t.macroblockType[1], 0x4000, 17, 0, 2},
      {"D 1", t.macroblockType[0], 0x8000, 1, 0, 1},
      {"cbp 0", t.codedBlockPattern, 0x0080, 0, 0, 9},
      {"cbp 60", t.codedBlockPattern, 0xE000, 60, 0, 3},
      {"motion 5", t.motionCode, 0x0A00, 5, 0, 7},
      {"motion 16", t.motionCode, 0x0300, 16, 0, 10},
      {"dmvector -1", t.dmvector, 0xC000, -1, 0, 2},
      {"luma dc 0", t.dctDcSizeLuminance, 0x8000, 0, 0, 3},
      {"chroma dc 11", t.dctDcSizeChrominance, 0xFFC0, 11, 0, 10},
      {"table zero end of block", t.dctCoefficientsZero, 0x8000, mpeg::kEndOfBlock, 0, 2},
      {"table zero 0,1", t.dctCoefficientsZero, 0xC000, 0, 1, 2},
      {"table zero escape", t.dctCoefficientsZero, 0x0400, mpeg::kEscape, 0, 6},
      {"table zero 1,18", t.dctCoefficientsZero, 0x0010, 1, 18, 16},
      {"table one end of block", t.dctCoefficientsOne, 0x6000, mpeg::kEndOfBlock, 0, 4},
      {"table one 0,15", t.dctCoefficientsOne, 0xFF00, 0, 15, 8},
  };
  for (const Case& c : cases) {
    const mpeg::Code& e = c.table[c.index];
    EXPECT_EQ(e.value, c.value) << c.what;
    EXPECT_EQ(e.extra, c.extra) << c.what;
    EXPECT_EQ(e.length, c.length) << c.what;
  }
}

TEST(MpegTables, OverlappingCodesAreRefused) {
  const mpeg::CodeRow rows[] = {{"01", 1}, {"0110", 2}};
  auto table = std::make_unique<mpeg::CodeTable>();
  try {
    mpeg::expandCodeRows(rows, *table);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "overlapping MPEG code 0110");
  }
}

// The zig-zag scan walks the anti-diagonals, up and to the right on even
// ones, down and to the left on odd ones.
TEST(MpegTables, ZigZagScanWalksTheAntiDiagonals) {
  std::vector<u8> scan;
  for (int d = 0; d < 15; ++d) {
    for (int i = 0; i <= d; ++i) {
      const int row = d % 2 == 0 ? d - i : i;
      const int col = d - row;
      if (row < 8 && col < 8) scan.push_back(static_cast<u8>(row * 8 + col));
    }
  }
  EXPECT_TRUE(std::equal(scan.begin(), scan.end(), mpeg::kZigZagScan.begin(), mpeg::kZigZagScan.end()));
  const std::set<u8> alternate(mpeg::kAlternateScan.begin(), mpeg::kAlternateScan.end());
  EXPECT_EQ(alternate.size(), 64u);
  EXPECT_EQ(*alternate.rbegin(), 63);
}

// Threads that ask at once get the one set of tables.
TEST(MpegTables, BuiltOncePerProcess) {
  std::vector<const mpeg::Tables*> seen(4);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = &mpeg::buildMpegTables(); });
  for (auto& th : threads) th.join();
  for (const auto* s : seen) EXPECT_EQ(s, &mpeg::buildMpegTables());
}

}  // namespace
