// Memory-card snapshots: the copy a recording takes, the copy a replay
// restores, and the folders that overlap.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "port/folder_copy.h"
#include "port/input_recording.h"
#include "port/replay.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileText;
using testing_support::TempDir;
using testing_support::folderFiles;

// Two files under card0, keyed by their path relative to the card folder, which is how folderFiles
// reports them. Every check compares a folder against this map.
const std::map<std::string, std::string> kCard = {{"card0/BESLES-12345/save.dat", "saved game"},
                                                  {"card0/icon.sys", "icon"}};

// The folder is relative to the temporary directory, so writeCard(dir, "source") fills
// dir/source/card0/....
void writeCard(const TempDir& dir, const std::string& folder) {
  for (const auto& [name, content] : kCard) dir.write(folder + "/" + name, content);
}

TEST(ReplaceWithCopy, TheDestinationBecomesTheSourcesCopy) {
  TempDir dir;
  writeCard(dir, "source");
  dir.write("destination/stale.txt", "old");
  std::string error;
  // Neither a nor b exists yet. The copy must create them and succeed.
  ASSERT_TRUE(replaceWithCopy(dir / "source", dir / "a/b/destination", error)) << error;
  EXPECT_EQ(folderFiles(dir / "a/b/destination"), kCard) << "missing parents are made";
  // destination already holds stale.txt. After the replace it holds only kCard, and the source is
  // left unchanged.
  ASSERT_TRUE(replaceWithCopy(dir / "source", dir / "destination", error)) << error;
  EXPECT_EQ(folderFiles(dir / "destination"), kCard) << "what was there goes";
  EXPECT_EQ(folderFiles(dir / "source"), kCard);

  // A missing source still returns true. The destination then exists but is empty.
  ASSERT_TRUE(replaceWithCopy(dir / "missing", dir / "destination", error)) << error;
  EXPECT_TRUE(fs::is_directory(dir / "destination"));
  EXPECT_TRUE(folderFiles(dir / "destination").empty()) << "a missing source leaves it empty";
}

TEST(ReplaceWithCopy, OverlappingFoldersKeepTheSource) {
  struct Case {
    const char* source;
    const char* destination;
  };
  const Case cases[] = {
      {"card", "card"},             // one folder
      {"card", "./x/../card/"},     // one folder spelt two ways
      {"card/inner", "card"},       // the source inside the destination
      {"card", "card/inner"},       // the destination inside the source
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeCard(dir, c.source);
    fs::create_directories(dir / "x");
    // replaceWithCopy is given the relative paths from the cases, so the working directory moves
    // into the temporary one. It is restored before ASSERT_TRUE, because a failing ASSERT returns
    // early and would otherwise leave it changed for later tests.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    std::string error;
    const bool ok = replaceWithCopy(c.source, c.destination, error);
    fs::current_path(cwd);
    ASSERT_TRUE(ok) << error;
    std::map<std::string, std::string> copied = folderFiles(dir / c.destination);
    // The destination inside the source also holds the source's copy of itself.
    std::erase_if(copied, [](const auto& file) { return file.first.starts_with("inner/"); });
    EXPECT_EQ(copied, kCard) << c.source << " -> " << c.destination;
    // A staging folder named after the destination with ".copy" appended must not be left behind
    // in any case.
    EXPECT_FALSE(fs::exists(dir / (std::string(c.destination) + ".copy"))) << "no staging folder stays";
  }
}

TEST(CardSnapshot, ARecordingCopiesTheCardAndWritesItsClock) {
  TempDir dir;
  writeCard(dir, "base/memcard");
  InputRecorder recorder;
  std::string error;
  // A fixed clock fixes the recording name. The name is 15 characters long, its snapshot folder is
  // the name plus "-memcard", and its .txt holds "clock" and the number.
  const s64 clock = 1767225600;
  ASSERT_TRUE(startRecording(dir / "program", dir / "base/memcard", clock, recorder, error)) << error;
  ASSERT_TRUE(recorder.isOpen());
  const std::string name = recordingName(clock);
  EXPECT_EQ(name.size(), 15u);
  EXPECT_EQ(folderFiles(dir / "program/recordings" / (name + "-memcard")), kCard);
  EXPECT_EQ(fileText(dir / "program/recordings" / (name + ".txt")), "clock 1767225600\n");
  EXPECT_EQ(folderFiles(dir / "base/memcard"), kCard);
}

TEST(CardSnapshot, ARecordingThatCannotBeCreatedLeavesTheRunWithoutOne) {
  TempDir dir;
  // A plain file sits where the recordings folder would go. startRecording still returns true, but
  // the recorder stays closed, so the run goes on without a recording.
  dir.write("program/recordings", "a file where the folder should be");
  InputRecorder recorder;
  std::string error;
  EXPECT_TRUE(startRecording(dir / "program", dir / "memcard", 0, recorder, error)) << error;
  EXPECT_FALSE(recorder.isOpen());
}

TEST(CardSnapshot, AReplayRestoresIntoItsOwnFolderAndLeavesTheUsersCard) {
  TempDir dir;
  writeCard(dir, "recordings/run-memcard");
  dir.write("recordings/run.txt", "clock 5\n");
  dir.write("base/memcard/card0/mine.dat", "the user's");
  dir.write("program/replay-memcard/old.dat", "from the last replay");
  Replay replay;
  std::string error;
  // The snapshot beside run.txt, named by its stem plus "-memcard", replaces
  // program/replay-memcard, and old.dat goes with it. The user's base card and the snapshot itself
  // are left untouched.
  ASSERT_TRUE(prepareReplay(dir / "recordings/run.txt", dir / "program", replay, error)) << error;
  EXPECT_EQ(replay.cardFolder, dir / "program/replay-memcard");
  EXPECT_EQ(folderFiles(dir / "program/replay-memcard"), kCard);
  EXPECT_EQ(folderFiles(dir / "base/memcard"), (std::map<std::string, std::string>{{"card0/mine.dat", "the user's"}}));
  EXPECT_EQ(folderFiles(dir / "recordings/run-memcard"), kCard);
}

TEST(CardSnapshot, AReplayKeptWhereItsSnapshotIsTheReplayCardKeepsIt) {
  struct Case {
    const char* replayFile;  // in the program folder
  };
  // "replay.txt" has its snapshot in "replay-memcard" itself; a replay inside
  // "replay-memcard" has its snapshot inside the folder that is replaced.
  for (const Case c : {Case{"replay.txt"}, Case{"replay-memcard/run.txt"}}) {
    TempDir dir;
    fs::path file = dir / "program" / c.replayFile;
    fs::path snapshot = file;
    // The snapshot path is the file's stem plus "-memcard" in the same folder. For example,
    // replay-memcard/run.txt gives replay-memcard/run-memcard, which lies inside the folder being
    // replaced.
    snapshot.replace_filename(file.stem().string() + "-memcard");
    // writeCard and dir.write take paths relative to the temporary directory, so both absolute
    // paths are made relative first.
    writeCard(dir, snapshot.lexically_relative(dir.path()).string());
    dir.write(file.lexically_relative(dir.path()).string(), "clock 1\n");
    Replay replay;
    std::string error;
    ASSERT_TRUE(prepareReplay(file, dir / "program", replay, error)) << error;
    std::map<std::string, std::string> card = folderFiles(dir / "program/replay-memcard");
    EXPECT_EQ(card, kCard) << c.replayFile;
  }
}

TEST(CardSnapshot, AnUnreadableReplayCopiesNothing) {
  TempDir dir;
  writeCard(dir, "recordings/gone-memcard");
  dir.write("program/replay-memcard/old.dat", "from the last replay");
  Replay replay;
  std::string error;
  // gone.txt is never written, although its snapshot exists. prepareReplay fails with a message,
  // and the old replay card keeps old.dat.
  EXPECT_FALSE(prepareReplay(dir / "recordings/gone.txt", dir / "program", replay, error));
  EXPECT_NE(error.find("cannot read the replay"), std::string::npos);
  EXPECT_EQ(folderFiles(dir / "program/replay-memcard"),
            (std::map<std::string, std::string>{{"old.dat", "from the last replay"}}));
}

}  // namespace
