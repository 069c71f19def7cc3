// The VU micro encoder against words computed by hand from the hardware's bit
// layout: each row's expected word is written field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "support/vu_encoder.h"

namespace {

using namespace vuasm;

// One checked encoding. Both words are computed while kEncodings is initialized at namespace
// scope, before any test runs, so an encoder call that throws on a row ends the whole binary
// through std::terminate instead of failing one test; out-of-range operands belong in the
// rejection test below.
struct Encoding {
  // Assembly text, printed only when its row fails.
  const char* what;
  uint32_t word;
  uint32_t expected;
};

// Field placement: upper dest << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
// special index i: (i >> 2) << 6 | (i & 3) | 0x3C. Lower opcode << 25.
const Encoding kEncodings[] = {
    {"ADDy.xw vf1, vf2, vf3y", upper::addbc(kLaneY, kX | kW, 1, 2, 3), 9u << 21 | 3u << 16 | 2u << 11 | 1u << 6 | 0x01},
    {"MULw.xyzw vf31, vf30, vf29w", upper::mulbc(kLaneW, kXyzw, 31, 30, 29),
     15u << 21 | 29u << 16 | 30u << 11 | 31u << 6 | 0x1B},
    {"MINIi.y vf4, vf5, I", upper::minii(kY, 4, 5), 4u << 21 | 5u << 11 | 4u << 6 | 0x1F},
    {"OPMSUB.xyz vf7, vf8, vf9", upper::opmsub(kXyz, 7, 8, 9), 14u << 21 | 9u << 16 | 8u << 11 | 7u << 6 | 0x2E},
    {"ITOF12.xyzw vf1, vf2", upper::itof(12, kXyzw, 1, 2), 15u << 21 | 1u << 16 | 2u << 11 | 0x12u >> 2 << 6 | 2 | 0x3C},
    {"FTOI15.w vf3, vf4", upper::ftoi(15, kW, 3, 4), 1u << 21 | 3u << 16 | 4u << 11 | 0x17u >> 2 << 6 | 3 | 0x3C},
    {"MSUBAz.x ACC, vf5, vf6z", upper::msubabc(kLaneZ, kX, 5, 6), 8u << 21 | 6u << 16 | 5u << 11 | 0x0Eu >> 2 << 6 | 2 | 0x3C},
    {"CLIPw.xyz vf5, vf6w", upper::clipw(5, 6), 14u << 21 | 6u << 16 | 5u << 11 | 0x1Fu >> 2 << 6 | 3 | 0x3C},
    {"OPMULA.xyz ACC, vf1, vf2", upper::opmula(kXyz, 1, 2), 14u << 21 | 2u << 16 | 1u << 11 | 0x2Eu >> 2 << 6 | 2 | 0x3C},
    {"NOP (upper)", upper::nop(), 0x000002FF},
    {"NOP (lower)", lower::nop(), 0x8000033C},
    {"LQ.xyzw vf1, -1024(vi2)", lower::lq(kXyzw, 1, -1024, 2), 0x00u << 25 | 15u << 21 | 1u << 16 | 2u << 11 | 0x400},
    {"SQ.y vf3, 1023(vi4)", lower::sq(kY, 3, 1023, 4), 0x01u << 25 | 4u << 21 | 4u << 16 | 3u << 11 | 0x3FF},
    {"ILW.w vi5, -1(vi6)", lower::ilw(kW, 5, -1, 6), 0x04u << 25 | 1u << 21 | 5u << 16 | 6u << 11 | 0x7FF},
    {"IADDIU vi1, vi2, 0x7FFF", lower::iaddiu(1, 2, 0x7FFF), 0x08u << 25 | 0xFu << 21 | 1u << 16 | 2u << 11 | 0x7FF},
    {"ISUBIU vi3, vi4, 0x4801", lower::isubiu(3, 4, 0x4801), 0x09u << 25 | 0x9u << 21 | 3u << 16 | 4u << 11 | 0x001},
    {"FCSET 0xABCDEF", lower::fcset(0xABCDEF), 0x11u << 25 | 0xABCDEF},
    {"FSAND vi3, 0xFFF", lower::fsand(3, 0xFFF), 0x16u << 25 | 1u << 21 | 3u << 16 | 0x7FF},
    {"FSSET 0x800", lower::fsset(0x800), 0x15u << 25 | 1u << 21},
    {"FMAND vi1, vi2", lower::fmand(1, 2), 0x1Au << 25 | 1u << 16 | 2u << 11},
    {"B -1", lower::b(-1), 0x20u << 25 | 0x7FF},
    {"BAL vi15, 2", lower::bal(15, 2), 0x21u << 25 | 15u << 16 | 2},
    {"JALR vi1, vi2", lower::jalr(1, 2), 0x25u << 25 | 1u << 16 | 2u << 11},
    {"IBNE vi3, vi4, 5", lower::ibne(3, 4, 5), 0x29u << 25 | 3u << 16 | 4u << 11 | 5},
    {"IBGEZ vi7, -2", lower::ibgez(7, -2), 0x2Fu << 25 | 7u << 11 | 0x7FE},
    {"IADDI vi1, vi2, -16", lower::iaddi(1, 2, -16), 0x40u << 25 | 1u << 16 | 2u << 11 | 16u << 6 | 0x32},
    {"IOR vi1, vi2, vi3", lower::ior(1, 2, 3), 0x40u << 25 | 3u << 16 | 2u << 11 | 1u << 6 | 0x35},
    {"MOVE.xz vf1, vf2", lower::move(kX | kZ, 1, 2), 0x40u << 25 | 10u << 21 | 1u << 16 | 2u << 11 | 0x30u >> 2 << 6 | 0x3C},
    {"DIV Q, vf1w, vf2y", lower::div(1, kLaneW, 2, kLaneY), 0x40u << 25 | 1u << 23 | 3u << 21 | 2u << 16 | 1u << 11 | 0x38u >> 2 << 6 | 0 | 0x3C},
    {"WAITQ", lower::waitq(), 0x800003BF},
    {"WAITP", lower::waitp(), 0x40u << 25 | 0x7Bu >> 2 << 6 | 3 | 0x3C},
    {"MTIR vi4, vf5z", lower::mtir(4, 5, kLaneZ), 0x40u << 25 | 2u << 21 | 4u << 16 | 5u << 11 | 0x3Cu >> 2 << 6 | 0 | 0x3C},
    {"MFP.xyzw vf6, P", lower::mfp(kXyzw, 6), 0x40u << 25 | 15u << 21 | 6u << 16 | 0x64u >> 2 << 6 | 0 | 0x3C},
    {"XITOP vi9", lower::xitop(9), 0x40u << 25 | 9u << 16 | 0x69u >> 2 << 6 | 1 | 0x3C},
    {"XGKICK vi5", lower::xgkick(5), 0x40u << 25 | 5u << 11 | 0x6Cu >> 2 << 6 | 0 | 0x3C},
    {"ELENG vf7", lower::eleng(7), 0x40u << 25 | 7u << 11 | 0x72u >> 2 << 6 | 2 | 0x3C},
    {"ESIN P, vf3w", lower::esin(3, kLaneW), 0x40u << 25 | 3u << 21 | 3u << 11 | 0x7Cu >> 2 << 6 | 0 | 0x3C},
    {"EEXP P, vf8y", lower::eexp(8, kLaneY), 0x40u << 25 | 1u << 21 | 8u << 11 | 0x7Eu >> 2 << 6 | 2 | 0x3C},
};

// Each row is checked with EXPECT_EQ, so a wrong field reports its mnemonic and the loop still
// checks every later row. std::hex stays in effect for the rest of the message, so both words
// print as hex after the 0x.
TEST(VuEncoder, PlacesEveryFieldAsTheBitLayoutSays) {
  for (const Encoding& e : kEncodings) {
    EXPECT_EQ(e.word, e.expected) << e.what << std::hex << ": got 0x" << e.word << ", expected 0x" << e.expected;
  }
}

TEST(VuEncoder, PairsCarryTheIAndEBits) {
  // iPair stores the float's bit pattern as the lower word (1.0f gives 0x3F800000) and sets bit 31
  // of the upper word.
  const Pair loadI = iPair(upper::muli(kXyzw, 1, 2), 1.0f);
  EXPECT_EQ(loadI.upper, 0x80000000u | upper::muli(kXyzw, 1, 2));
  EXPECT_EQ(loadI.lower, 0x3F800000u);
  // withE sets bit 30 of the upper word and leaves the lower word unchanged.
  const Pair last = pair(upper::add(kXyzw, 1, 2, 3), lower::b(4)).withE();
  EXPECT_EQ(last.upper, 0x40000000u | upper::add(kXyzw, 1, 2, 3));
  EXPECT_EQ(last.lower, lower::b(4));
  // bits() puts the upper word in the high half and the lower word in the low half.
  EXPECT_EQ(kNopPair.bits(), 0x000002FF'8000033Cull);
}

// Each call sits one step past a bound the table reaches. B and LQ offsets span -1024 to 1023,
// IADDIU takes up to 0x7FFF, IADDI's field stops at 15 but accepts -16, FSSET takes 12 bits with
// bit 11 placed at bit 21 as FSAND 0xFFF shows, a dest mask is at most 15, and ITOF does not
// accept 8 as a scale.
TEST(VuEncoder, ImmediatesOutsideTheirFieldAreRejected) {
  EXPECT_THROW(lower::b(1024), std::out_of_range);
  EXPECT_THROW(lower::lq(kX, 1, -1025, 2), std::out_of_range);
  EXPECT_THROW(lower::iaddiu(1, 2, 0x8000), std::out_of_range);
  EXPECT_THROW(lower::iaddi(1, 2, 16), std::out_of_range);
  EXPECT_THROW(lower::fsset(0x1000), std::out_of_range);
  EXPECT_THROW(upper::add(16, 1, 2, 3), std::out_of_range);
  EXPECT_THROW(upper::itof(8, kX, 1, 2), std::out_of_range);
}

// Program(64) starts as eight 8-byte nop pairs; at(8, ...) overwrites pairs from byte address 8
// on, each stored little-endian as its lower word and then its upper word.
TEST(VuEncoder, ProgramLaysPairsOutLowerWordFirstOverNopPairs) {
  Program program(64);
  program.at(8, {pair(upper::add(kXyzw, 1, 2, 3), lower::b(-2)), pair(upper::nop(), lower::waitq())});
  const std::vector<uint8_t> bytes = program.bytes();
  ASSERT_EQ(bytes.size(), 64u);
  // Reassembles a little-endian word. The last byte goes through uint32_t because a byte promotes
  // to int, and 0x80 << 24, as in the lower NOP 0x8000033C, would land in int's sign bit.
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
  };
  EXPECT_EQ(word(0), 0x8000033Cu);
  EXPECT_EQ(word(4), 0x000002FFu);
  EXPECT_EQ(word(8), lower::b(-2));
  EXPECT_EQ(word(12), upper::add(kXyzw, 1, 2, 3));
  EXPECT_EQ(word(16), 0x800003BFu);
  EXPECT_EQ(word(20), 0x000002FFu);
  for (size_t at = 24; at < 64; at += 8) {
    EXPECT_EQ(word(at), 0x8000033Cu) << at;
    EXPECT_EQ(word(at + 4), 0x000002FFu) << at;
  }
  // Rejected placements: address 64 is the end of the program, 4 is not a multiple of 8, and two
  // pairs starting at 56 would need bytes up to 72.
  EXPECT_THROW(program.at(64, kNopPair), std::out_of_range);
  EXPECT_THROW(program.at(4, kNopPair), std::out_of_range);
  EXPECT_THROW(program.at(56, {kNopPair, kNopPair}), std::out_of_range);
}

}  // namespace
