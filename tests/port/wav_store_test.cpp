// The --wav store and its file: the header byte for byte, the cap that keeps
// the 32-bit sizes true, and the file as sox, soxi and python3's wave module
// read it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/wav_store.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace {

using testing_support::commandOutput;
using testing_support::shellQuote;

// The path of the named sound program, as the fixture list sound-tools.txt gives it.
std::string soundTool(const std::string& name) {
  return testing_support::listedTool(testing_support::fixture("sound-tools.txt"), name);
}

// Reads four bytes from offset as a little-endian word: the loop starts at the highest byte so it
// ends up shifted furthest, e.g. bytes 08 00 00 00 give 8. The caller keeps offset + 3 inside
// bytes.
u32 le32(std::string_view bytes, size_t offset) {
  u32 v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<u8>(bytes[offset + i]);
  return v;
}

TEST(WavStore, AnEmptyStoreIsThe44ByteHeaderWithDataSize0) {
  WavStore store;
  // The length 44 is passed because the literal holds zero bytes, and a string built from a bare
  // char pointer would stop at the first one.
  const std::string expected("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xBB\0\0\0\xEE\x02\0\x04\0\x10\0data\0\0\0\0",
                             44);
  EXPECT_EQ(store.file(), expected);
}

TEST(WavStore, ValuesFollowTheHeaderLittleEndianAndTheSizesCountThem) {
  WavStore store;
  EXPECT_FALSE(store.append(std::vector<s16>{1, -1}));
  // The odd value 7 has no pair and is dropped, so the data is 4 + 4 = 8 bytes, and neither call
  // overflows the cap, so both return false.
  EXPECT_FALSE(store.append(std::vector<s16>{0x1234, -32768, 7}));  // a value without its pair is dropped
  const std::string_view file = store.file();
  ASSERT_EQ(file.size(), 44u + 8u);
  // The RIFF size counts everything after its own field: the data plus the 36 other header bytes.
  EXPECT_EQ(le32(file, 4), 8u + 36u);
  EXPECT_EQ(le32(file, 40), 8u);
  EXPECT_EQ(file.substr(44), std::string_view("\x01\0\xFF\xFF\x34\x12\0\x80", 8));
}

TEST(WavStore, TheLargestDataSizeKeepsBothHeaderSizesWithin32BitsInWholeSamples) {
  // 0xFFFFFFFF minus 36 is 0xFFFFFFDB, and rounding that down to whole 4-byte stereo samples gives
  // 0xFFFFFFD8.
  EXPECT_EQ(WavStore::kMaxDataBytes, 0xFFFF'FFD8u);
  EXPECT_EQ(WavStore::kMaxDataBytes % 4, 0u);
  EXPECT_LE(WavStore::kMaxDataBytes + 36, 0xFFFF'FFFFu);
  EXPECT_GT(WavStore::kMaxDataBytes + 4 + 36, 0xFFFF'FFFFu) << "one stereo sample more would not fit";
}

// The cap, at a size a test can hold: the store keeps whole stereo samples up
// to it, says once that it stopped keeping, and its file stays true.
TEST(WavStore, AFullStoreKeepsWholeSamplesUpToItsCapAndSaysSoOnce) {
  // 10 bytes hold 10 / 4 = 2 whole samples, so 8 bytes at most are kept.
  WavStore store(10);  // 2 whole stereo samples fit
  EXPECT_FALSE(store.append(std::vector<s16>{1, 2}));
  EXPECT_FALSE(store.full());
  // Only 3 and 4 still fit; 5 and 6 are lost, and this call alone reports the overflow with true.
  EXPECT_TRUE(store.append(std::vector<s16>{3, 4, 5, 6})) << "the call that overflows";
  EXPECT_TRUE(store.full());
  EXPECT_FALSE(store.append(std::vector<s16>{7, 8})) << "said only once";
  EXPECT_EQ(store.dataBytes(), 8u);
  const std::string_view file = store.file();
  EXPECT_EQ(le32(file, 40), 8u);
  // 8 data bytes plus 36 give a RIFF size of 44.
  EXPECT_EQ(le32(file, 4), 44u);
  EXPECT_EQ(file.substr(44), std::string_view("\x01\0\x02\0\x03\0\x04\0", 8));
}

TEST(WavStore, ExactlyFullIsNotYetOverflowing) {
  WavStore store(8);
  EXPECT_FALSE(store.append(std::vector<s16>{1, 2, 3, 4}));
  // An empty append onto a store filled to exactly its cap neither overflows nor marks it full;
  // only the next real value does.
  EXPECT_TRUE(store.append(std::vector<s16>{}) == false && !store.full());
  EXPECT_TRUE(store.append(std::vector<s16>{5, 6}));
  EXPECT_EQ(store.dataBytes(), 8u);
}

TEST(WavStore, SoxReadsTheFileBackByteForByteAndSoxiGivesItsFormat) {
  testing_support::TempDir dir;
  WavStore store;
  std::vector<s16> values(2 * 4800);
  // The product wraps through the s16 cast, giving a spread of values. 9600 values make 4800
  // stereo frames, which is the count soxi -s reports.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<s16>(i * 37 - 20000);
  store.append(values);
  const std::filesystem::path path = dir / "out.wav";
  std::error_code ec;
  ASSERT_TRUE(writeWavFile(path, store, ec)) << ec.message();
  const std::string soxi = shellQuote(soundTool("soxi"));
  const std::string file = shellQuote(path.string());
  EXPECT_EQ(commandOutput(soxi + " -r " + file), "48000\n");
  EXPECT_EQ(commandOutput(soxi + " -c " + file), "2\n");
  EXPECT_EQ(commandOutput(soxi + " -b " + file), "16\n");
  EXPECT_EQ(commandOutput(soxi + " -s " + file), "4800\n");
  const std::string raw = commandOutput(shellQuote(soundTool("sox")) + " " + file + " -t s16 -");
  ASSERT_EQ(raw.size(), values.size() * 2);
  EXPECT_EQ(std::memcmp(raw.data(), values.data(), raw.size()), 0);
}

TEST(WavStore, PythonsWaveModuleOpensTheFileOfASilentRun) {
  testing_support::TempDir dir;
  WavStore store;
  const std::filesystem::path path = dir / "silent.wav";
  std::error_code ec;
  ASSERT_TRUE(writeWavFile(path, store, ec)) << ec.message();
  // A store with nothing appended still writes the whole 44-byte header.
  EXPECT_EQ(std::filesystem::file_size(path), 44u);
  const std::string script =
      "import sys, wave; w = wave.open(sys.argv[1]); "
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())";
  EXPECT_EQ(commandOutput(std::string(VELMIRE_PYTHON) + " -c " + shellQuote(script) + " " + shellQuote(path.string())),
            "2 2 48000 0\n");
}

TEST(WavStore, AFileThatCannotBeWrittenIsAnError) {
  testing_support::TempDir dir;
  WavStore store;
  std::error_code ec;
  // The folder "missing" is never created, so the write fails and sets ec.
  EXPECT_FALSE(writeWavFile(dir / "missing" / "out.wav", store, ec));
  EXPECT_TRUE(ec);
}

}  // namespace
