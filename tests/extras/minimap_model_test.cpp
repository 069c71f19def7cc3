// The map-block reader against a second model in python3, on the fixture
// disc's blocks and on 2,000 seeded mutations the model makes of them: byte
// flips, cut lengths, counts of 4,096 and 4,097, huge offsets and lengths,
// UNPACKs with num 0, overlong items, tables that name no memory. Both sides
// print every model they get; the texts must agree line for line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/memory.h"
#include "extras/minimap.h"
#include "support/files.h"
#include "support/minimap_disc.h"
#include "support/process.h"
#include "support/reference_tools.h"
#include "support/room_model_text.h"
#include "support/temp_dir.h"

using namespace testing_support;

namespace {

// Sent to the script as the count of mutations; the checks below expect more cases than this.
constexpr int kMutations = 2000;
// Fixed seed, so the script makes the same corpus on every run.
constexpr int kSeed = 70;
// EE addresses of the area index table and the block record table, where each case's tables are
// written.
constexpr uint32_t kAreaIndices = 0x952CE0;
constexpr uint32_t kBlockRecords = 0x938C08;

// Walks the corpus the script writes; reads past its end give zeros and short byte runs instead of
// failing.
class CorpusReader {
public:
  explicit CorpusReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool done() const { return at_ >= bytes_.size(); }
  uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    // Words are read little-endian, low byte first.
    for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
    return w;
  }
  std::vector<uint8_t> bytes(uint32_t n) {
    // Clamped so that a length larger than the bytes left takes only what remains.
    const size_t end = std::min(bytes_.size(), at_ + n);
    std::vector<uint8_t> out(bytes_.begin() + at_, bytes_.begin() + end);
    at_ = end;
    return out;
  }

private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// EE words written for one case where their address lies in RAM, and put
// back to 0 after it.
class EeTables {
public:
  explicit EeTables(Memory& memory) : memory_(memory) {}
  ~EeTables() {
    for (uint32_t address : written_) std::memset(memory_.ram.data() + Memory::physical(address), 0, 4);
  }
  void put(uint32_t address, uint32_t value) {
    // Words that would not fit inside RAM, such as those in the register window, are skipped; the
    // sum is widened so an address near the top cannot wrap.
    if (u64{Memory::physical(address)} + 4 > Memory::kRamSize) return;
    std::memcpy(memory_.ram.data() + Memory::physical(address), &value, 4);
    written_.push_back(address);
  }

private:
  Memory& memory_;
  std::vector<uint32_t> written_;
};

// Splits text into lines without their newlines, so the two outputs can be compared line by line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(MinimapModel, PythonModelAgreesOnTheFixturesAndEveryMutation) {
  TempDir dir;
  const std::filesystem::path image = dir / "minimap.iso";
  // The cases patch sectors of the image, so they work on a temporary copy rather than the
  // fixture.
  std::filesystem::copy_file(fixture("minimap.iso"), image);
  Iso9660 disc;
  std::string error;
  ASSERT_TRUE(disc.open(image, error)) << error;
  const uint32_t fileData = disc.lookup("FILEDATA.BIN")->lba;

  const std::filesystem::path corpusPath = dir / "corpus.bin";
  std::string command = shellQuote(VELMIRE_PYTHON) + " " +
                        shellQuote(std::string(VELMIRE_EXTRAS_REFERENCE_DIR) + "/minimap_model.py") + " " +
                        shellQuote(image.string()) + " " + std::to_string(fileData) + " " + std::to_string(kSeed) +
                        " " + std::to_string(kMutations) + " " + shellQuote(corpusPath.string());
  // Each fixture block's sector and byte size go to the script as sector:size pairs.
  const std::pair<uint32_t, size_t> blocks[] = {{kBlockASector, fixtureBlockA().size()},
                                                {kBlockBSector, fixtureBlockB().size()},
                                                {kBlockCSector, fixtureBlockC().size()}};
  for (const auto& [sector, size] : blocks) command += " " + std::to_string(sector) + ":" + std::to_string(size);
  // The script's whole expected output is read before the loop begins patching the copy.
  const std::vector<std::string> expected = lines(commandOutput(command));

  Memory memory;
  std::fstream patcher(image, std::ios::in | std::ios::out | std::ios::binary);
  CorpusReader corpus(fileBytes(corpusPath));
  std::string actual;
  int cases = 0, withTriangles = 0, empty = 0;
  while (!corpus.done()) {
    actual += "case " + std::to_string(cases++) + "\n";
    std::string models;
    // A 'P' case is a raw chunk for the parser; any other tag is a full area load built from EE
    // tables and a patch to the disc.
    if (corpus.byte() == 'P') {
      const std::vector<uint8_t> chunk = corpus.bytes(corpus.word());
      models = roomModelText("chunk", parseRoomModel(chunk));
    } else {
      const int32_t area = int32_t(corpus.word());
      const uint32_t index = corpus.word(), record = corpus.word(), word0 = corpus.word(), word1 = corpus.word();
      const uint32_t sector = corpus.word();
      const std::vector<uint8_t> patch = corpus.bytes(corpus.word());
      // The patch's sector counts from FILEDATA.BIN's first sector.
      const std::streamoff at = std::streamoff(fileData + sector) * Iso9660::kSectorSize;
      std::vector<char> saved(patch.size());
      patcher.seekg(at).read(saved.data(), std::streamsize(saved.size()));
      // The overwritten bytes are saved first, and the flush makes the patch visible to the disc
      // reader's own handle before loading.
      patcher.seekp(at).write(reinterpret_cast<const char*>(patch.data()), std::streamsize(patch.size())).flush();
      {
        EeTables tables(memory);
        tables.put(kAreaIndices + 4 * uint32_t(area), index);
        tables.put(kBlockRecords + 4 * index, record);
        tables.put(record, word0);
        tables.put(record + 4, word1);
        // A fresh Minimap each case, so no cached models or FILEDATA.BIN lookup carry over from an
        // earlier case.
        Minimap minimap(disc);
        minimap.memory = &memory;
        minimap.loadArea(area);
        models = roomModelsText(minimap.models);
      }
      // The saved bytes go back once the tables are cleared, returning the image to the fixture
      // for the next case.
      patcher.seekp(at).write(saved.data(), std::streamsize(saved.size())).flush();
    }
    // A comma in a model's text marks coordinates, and so a model with triangles.
    withTriangles += models.find(',') != std::string::npos;
    empty += models.empty();
    actual += models;
  }
  // Checks that every seek, read and write on the image succeeded.
  ASSERT_TRUE(patcher.good());

  const std::vector<std::string> got = lines(actual);
  // The fixture cases come on top of the mutations, so there are more cases than kMutations.
  EXPECT_GT(cases, kMutations);
  // The corpus reaches both ends: models with triangles and nothing at all.
  EXPECT_GT(withTriangles, kMutations / 4);
  EXPECT_GT(empty, kMutations / 20);
  ASSERT_FALSE(expected.empty());
  std::string lastCase;
  // Compares up to the shorter output and names the last case header seen, so a mismatch points to
  // its case; the size check after that catches a missing tail.
  for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i) {
    if (got[i].starts_with("case ")) lastCase = got[i];
    ASSERT_EQ(got[i], expected[i]) << "line " << i + 1 << " (" << lastCase << ")";
  }
  EXPECT_EQ(got.size(), expected.size());
}
