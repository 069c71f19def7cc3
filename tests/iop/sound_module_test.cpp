// A sound module loaded from a disc and driven by the EE's RPC calls, end to
// end: it reads a looping tone from the disc with the file and disc
// libraries, plays it through the sound library with a block transfer, its
// callback and a timer; sox measures what the SPU2 mixed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/sif.h"
#include "iop/spu2.h"
#include "support/disc_reference.h"
#include "support/irx_bench.h"
#include "support/process.h"
#include "support/sox_stat.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

constexpr u32 kServerId = 0x0000D50D;
constexpr u32 kLoadfile = 0x80000006;
constexpr u32 kRpcCall = 0x8000000A;
constexpr u32 kPlay = 1, kStatus = 2, kStop = 3;
constexpr u64 kFrameCycles = 294'912'000 / 50;  // one PAL frame of EE cycles
constexpr int kStepsPerFrame = 8;

// The status answer: timer ticks, transfer callbacks, semaphore waits, the
// tone's size, whether the sector read matched the file read, the bytes
// moved into sound RAM and the pitch.
enum Status { kTicks, kCallbacks, kWaits, kToneSize, kSectorSame, kMoved, kPitch, kStatusWords };

struct SoundDisc : IrxBench {
  std::filesystem::path image = fixture("sound-module.iso");
  IrxFixture module = IrxFixture::read("irx-sound");
  std::vector<s16> mixed;
  u32 handle = 0;

  SoundDisc() : IrxBench(fixture("sound-module.iso").string()) {
    init();
    sif.spu2->output = &mixed;
  }
  u32 at(const std::string& symbol) const { return k.modules.at(0).base + module.offset(symbol); }
  std::vector<u32> loadFromDisc(const std::string& path) {
    std::vector<uint8_t> args(8, 0);
    args.insert(args.end(), path.begin(), path.end());
    args.push_back(0);
    call(bound(kLoadfile), 0, args, 8);
    take();
    return readEeWords(kAnswer, 2);
  }
  // A call of the module's server with one word; its answer.
  std::vector<u32> callModule(u32 function, u32 word) {
    call(handle, function, wordBytes({word}), 4 * kStatusWords, kAnswer, at("server_buffer"));
    advance();
    const std::vector<u32> packet = receive();
    EXPECT_EQ(packet[8], kRpcCall) << "function " << function;
    mem.write<uint8_t>(kReceive, 0);
    return readEeWords(kAnswer, kStatusWords);
  }
  void frames(int n) {
    for (int f = 0; f < n; ++f) {
      sif.vblank();
      for (int s = 0; s < kStepsPerFrame; ++s) advance(kFrameCycles / kStepsPerFrame);
    }
  }
  // The samples mixed from `from` on, as a raw stereo file for sox.
  std::filesystem::path raw(const TempDir& dir, const std::string& name, size_t from) {
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(mixed.data() + from), static_cast<std::streamsize>(2 * (mixed.size() - from)));
    return path;
  }
};

TEST(SoundModule, PlaysTheDiscsToneThroughTheSoundLibrary) {
  for (const auto& [note, frequency] : {std::pair<u32, double>{60, 1000}, {72, 2000}}) {
    SoundDisc d;
    ASSERT_EQ(d.loadFromDisc("cdrom0:\\MODSD.IRX;1"), (std::vector<u32>{32, 0})) << d.cpu.stopDetail;
    d.advance();
    d.handle = d.bound(kServerId);
    const std::vector<u32> played = d.callModule(kPlay, note);
    ASSERT_EQ(d.cpu.stopReason, StopReason::kRunning) << d.cpu.stopDetail;
    const auto tone = xorrisoFiles(d.image).at("/TONE.ADP");
    EXPECT_EQ(played[kToneSize], tone.size) << "ioman's seek to the end";
    EXPECT_EQ(played[kSectorSame], 1u) << "cdvdman's sector is the file's start";
    EXPECT_EQ(played[kMoved], tone.size);
    EXPECT_EQ(played[kPitch], note == 60 ? 4096u : 8192u);
    const std::vector<u8> sector = imageSectors(d.image, tone.lba, 1);
    const u8* record = d.k.hostBlock(d.at("tone_file"), 8);
    EXPECT_EQ(std::vector<u32>({record[0] | record[1] << 8 | record[2] << 16 | u32{record[3]} << 24,
                                record[4] | record[5] << 8 | record[6] << 16 | u32{record[7]} << 24}),
              (std::vector<u32>{tone.lba, tone.size}));
    EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + tone.size, d.k.spu2.soundRam.begin() + 0x5000));

    const size_t start = d.mixed.size();
    d.frames(60);
    const std::vector<u32> status = d.callModule(kStatus, 0);
    // 60 frames are 1.2 s: 288 ticks of the 240 Hz timer, and 57,600
    // samples of a 512-sample ring, 225 halves.
    EXPECT_NEAR(status[kTicks], 288, 2);
    EXPECT_NEAR(status[kCallbacks], 225, 2);
    EXPECT_EQ(status[kWaits], status[kCallbacks]) << "every callback signals the counting thread";

    TempDir dir;
    // Half a second once the attack is over.
    const std::filesystem::path playing = d.raw(dir, "playing.raw", start + 2 * 4800);
    EXPECT_NEAR(soxStat(playing, 2, "remix 1", "Rough   frequency"), frequency, frequency * 0.02) << note;
    EXPECT_GT(soxStat(playing, 2, "", "Maximum amplitude"), 0.1);
    EXPECT_LE(soxStat(playing, 2, "", "Maximum amplitude"), 1.0);

    d.callModule(kStop, 0);
    d.frames(20);
    const std::filesystem::path tail = d.raw(dir, "tail.raw", d.mixed.size() - 2 * 4800);
    EXPECT_EQ(soxStat(tail, 2, "", "Maximum amplitude"), 0.0) << "silent after the release";
  }
}

TEST(SoundModule, TheReportShowsTheModulesThreadsAndCalls) {
  SoundDisc d;
  ASSERT_EQ(d.loadFromDisc("cdrom0:\\MODSD.IRX;1"), (std::vector<u32>{32, 0}));
  d.advance();
  d.handle = d.bound(kServerId);
  d.callModule(kPlay, 60);
  d.frames(2);
  std::string report;
  for (const std::string& line : d.k.statusReport()) report += line + "\n";
  EXPECT_NE(report.find("rpc loop"), std::string::npos) << report;
  EXPECT_NE(report.find("MODSD.IRX+0x"), std::string::npos) << report;
  for (const char* call : {"ioman#4", "ioman#6", "ioman#8", "cdvdman#6", "cdvdman#10", "libsd#13", "libsd#16", "libsd#17",
                           "libsd#18", "libsd#21"}) {
    EXPECT_NE(report.find(call), std::string::npos) << call << "\n" << report;
  }
  const std::vector<std::string> log = d.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "iop: open \"cdrom0:\\TONE.ADP;1\""), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "loadModule \"cdrom0:\\MODSD.IRX;1\" -> id 32"), log.end());
}

}  // namespace
