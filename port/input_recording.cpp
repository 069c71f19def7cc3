/*
 * Writes the recording of a run. startRecording snapshots the memory card and opens the file with
 * its clock line; recordFrame is then called each frame and writes a line only when the input
 * changed. Every line goes through writeLine, which does nothing while the file is not open.
 */
#include "port/input_recording.h"

#include "common/format.h"
#include "platform/files.h"
#include "platform/system.h"
#include "port/folder_copy.h"

namespace {

// Only the buttons and the four stick bytes count as a change; any other PadState field is left
// out.
bool padChanged(const PadState& a, const PadState& b) {
  return a.buttons != b.buttons || a.leftX != b.leftX || a.leftY != b.leftY || a.rightX != b.rightX ||
         a.rightY != b.rightY;
}

}  // namespace

bool InputRecorder::open(const std::filesystem::path& path) {
  // Binary: the line ends are the platform's, written as they stand.
  file_.open(path, std::ios::binary | std::ios::trunc);
  return file_.is_open();
}

void InputRecorder::writeLine(const std::string& line) {
  if (!file_.is_open()) return;
  file_ << line << platform::textLineEnd();
  file_.flush();  // a run that crashes keeps every frame up to it
}

void InputRecorder::writeClock(s64 rtcBase) { writeLine(text::format("clock {}", rtcBase)); }

void InputRecorder::writeSwitches(bool attackTurn, bool sprint) {
  if (attackTurn) writeLine("attack-turn");
  if (sprint) writeLine("sprint");
}

void InputRecorder::recordFrame(u64 frame, const InputState& input) {
  if (!file_.is_open()) return;
  // A NaN is not 0: it counts as motion.
  const bool camera = input.yawDelta != 0 || input.pitchDelta != 0;
  // A line is written for the forced first line, any camera turn, or a pad change measured against
  // the last written line, not the previous frame.
  if (!recordingForceLine && !camera && !padChanged(input.pad, lastRecordedInput.pad)) return;
  const PadState& pad = input.pad;
  std::string line = text::format("{} {:x} {:x} {:x} {:x} {:x}", frame, pad.buttons, pad.leftX, pad.leftY, pad.rightX,
                                  pad.rightY);
  if (camera) line += text::format(" {} {}", input.yawDelta, input.pitchDelta);
  writeLine(line);
  // Stored only when a line is written, so each change is measured from what the file already
  // holds.
  lastRecordedInput = input;
  recordingForceLine = false;
}

std::string recordingName(s64 rtcBase) {
  platform::CalendarTime t;
  // When the local time cannot be found, the name is the bare seconds count.
  if (!platform::localCalendarTime(rtcBase, t)) return text::format("{}", rtcBase);
  return text::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

bool startRecording(const std::filesystem::path& programFolder, const std::filesystem::path& cardFolder, s64 rtcBase,
                    InputRecorder& recorder, std::string& error) {
  const std::filesystem::path folder = programFolder / "recordings";
  const std::string name = recordingName(rtcBase);
  // This also creates the recordings folder.
  if (!replaceWithCopy(cardFolder, folder / (name + "-memcard"), error)) return false;
  if (recorder.open(folder / (name + ".txt"))) recorder.writeClock(rtcBase);
  return true;
}
