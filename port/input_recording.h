#pragma once
// The recording of a window-mode run: a text file of the platform (LF lines on
// Linux, CR LF on Windows) in program folder/"recordings", named by the local
// time the run started, with its memory-card snapshot beside it:
//
//   clock 1767225600          the emulated clock's start, seconds since 1970
//   attack-turn               optional: the gameplay switches that were on
//   sprint
//   1200 4010 80 80 80 80     from frame 1200 on: buttons and the left X, left
//                             Y, right X, right Y stick bytes in hexadecimal,
//   1201 4010 80 80 80 80 0.0026179 -0.0013089
//                             and the camera yaw and pitch of a frame with
//                             mouse motion (shortest form that reads back)
//
// A line is written for every frame whose buttons or sticks changed or that
// turns the camera, and for the first frame; pressures are not recorded.
#include <filesystem>
#include <fstream>
#include <string>

#include "common/input_state.h"
#include "common/types.h"

class InputRecorder {
public:
  // Creates the file, replacing one of that name; false when it cannot.
  bool open(const std::filesystem::path& path);
  bool isOpen() const { return file_.is_open(); }

  void writeClock(s64 rtcBase);
  // The "attack-turn" and "sprint" lines of the switches that are on.
  void writeSwitches(bool attackTurn, bool sprint);
  // Frame e's input, when it changed since the last line (or none was written).
  void recordFrame(u64 frame, const InputState& input);

  InputState lastRecordedInput;   // as of the last line written
  bool recordingForceLine = true;  // the next frame is written whatever changed

private:
  void writeLine(const std::string& line);

  std::ofstream file_;
};

// The name of a recording started at `rtcBase` (seconds since 1970), from
// the local time: "YYYYMMDD-hhmmss".
std::string recordingName(s64 rtcBase);

// Start of a recording: the memory card in `cardFolder` is copied to
// programFolder/"recordings"/name+"-memcard", then name+".txt" is created
// there with its clock line. A file that cannot be created leaves `recorder`
// closed and the run goes on; false, with the reason in error, only when the
// snapshot cannot be taken because the card folder cannot be looked at.
bool startRecording(const std::filesystem::path& programFolder, const std::filesystem::path& cardFolder, s64 rtcBase,
                    InputRecorder& recorder, std::string& error);
