#pragma once
// A recording read back for a replay (the file's form is described in
// port/input_recording.h). Lines may end in LF or CR LF, so a recording made
// on one system replays on the other.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_state.h"
#include "common/types.h"

// One input line: from this frame on, this input.
struct ReplayRecord {
  u64 frame = 0;
  InputState input;
};

struct Replay {
  std::vector<ReplayRecord> records;  // in file order, not sorted
  std::optional<s64> clock;           // the emulated clock's start, when the file has a "clock" line
  bool attackTurn = false;            // the recording has its "attack-turn" line
  bool sprint = false;                // and its "sprint" line
  std::filesystem::path cardFolder;   // the folder the replay's memory card is restored into
};

// The lines of a recording. A "clock" line without a number that fits 64 bits
// gives 0; input lines without their frame number and five hexadecimal values
// (each fitting 32 bits) are skipped; a line whose two camera values are not
// both there has no camera motion.
Replay parseReplay(std::string_view text);

// The whole file parsed; false with "cannot read the replay F: reason" when it
// cannot be read.
bool readReplay(const std::filesystem::path& path, Replay& replay, std::string& error);

// Start of a replay: reads the file, then restores its memory-card snapshot,
// the folder beside it named after the file with "-memcard", into
// programFolder/"replay-memcard" (the user's own card is not touched). False,
// with the reason in error and nothing copied, when the file cannot be read.
bool prepareReplay(const std::filesystem::path& path, const std::filesystem::path& programFolder, Replay& replay,
                   std::string& error);
