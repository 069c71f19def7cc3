#include "port/replay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <fstream>
#include <system_error>

#include "common/format.h"
#include "common/utf8_path.h"
#include "port/folder_copy.h"
#include "port/pad_mask.h"

namespace {

constexpr std::string_view kClockWord = "clock ";
constexpr int kHex = 16;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kShortestInputLine = 12;  // "0 0 0 0 0 0" and its line end
constexpr size_t kMostRecordsReserved = size_t{1} << 24;  // beyond, the records grow as they come

// The numbers of one line, read one after another past the blanks between them.
class Fields {
public:
  explicit Fields(std::string_view line) : rest_(line) {}

  template <typename T>
  bool next(T& value, int base = 10) {
    skipBlanks();
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value, base);
    return advance(end, ec);
  }

  bool nextFloat(float& value) {
    skipBlanks();
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    return advance(end, ec);
  }

private:
  void skipBlanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t')) rest_.remove_prefix(1);
  }
  bool advance(const char* end, std::errc ec) {
    if (ec != std::errc()) return false;
    rest_.remove_prefix(size_t(end - rest_.data()));
    return true;
  }

  std::string_view rest_;
};

void parseLine(std::string_view line, Replay& replay) {
  if (line == "attack-turn") {
    replay.attackTurn = true;
    return;
  }
  if (line == "sprint") {
    replay.sprint = true;
    return;
  }
  if (line.starts_with(kClockWord)) {
    s64 clock = 0;
    Fields fields(line.substr(kClockWord.size()));
    if (!fields.next(clock)) clock = 0;
    replay.clock = clock;
    return;
  }
  ReplayRecord record;
  u32 buttons, leftX, leftY, rightX, rightY;
  Fields fields(line);
  if (!fields.next(record.frame) || !fields.next(buttons, kHex) || !fields.next(leftX, kHex) ||
      !fields.next(leftY, kHex) || !fields.next(rightX, kHex) || !fields.next(rightY, kHex)) {
    return;
  }
  PadState& pad = record.input.pad;
  padStateFromMask(pad, static_cast<u16>(buttons), 0);
  pad.leftX = static_cast<u8>(leftX);
  pad.leftY = static_cast<u8>(leftY);
  pad.rightX = static_cast<u8>(rightX);
  pad.rightY = static_cast<u8>(rightY);
  float yaw, pitch;
  if (fields.nextFloat(yaw) && fields.nextFloat(pitch)) {
    record.input.yawDelta = yaw;
    record.input.pitchDelta = pitch;
  }
  replay.records.push_back(record);
}

// A line read on the other system ends in CR LF.
std::string_view withoutCarriageReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Parses the complete lines at the start of the text; returns the bytes they
// take.
size_t parseLines(std::string_view text, Replay& replay) {
  size_t used = 0;
  for (;;) {
    const size_t end = text.find('\n', used);
    if (end == std::string_view::npos) return used;
    parseLine(withoutCarriageReturn(text.substr(used, end - used)), replay);
    used = end + 1;
  }
}

}  // namespace

Replay parseReplay(std::string_view text) {
  Replay replay;
  const size_t used = parseLines(text, replay);
  if (used < text.size()) parseLine(withoutCarriageReturn(text.substr(used)), replay);
  return replay;
}

bool readReplay(const std::filesystem::path& path, Replay& replay, std::string& error) {
  auto fail = [&](const std::string& reason) {
    error = text::format("cannot read the replay {}: {}", utf8FromPath(path), reason);
    return false;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("it is a folder");
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(errno != 0 ? std::generic_category().message(errno) : "it cannot be opened");
  Replay read;
  // Room for every line the file can hold, so that the records are never
  // moved (pages that stay unused cost nothing).
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec) read.records.reserve(size_t(std::min<std::uintmax_t>(size / kShortestInputLine, kMostRecordsReserved)));
  // The file goes through one small buffer; a line cut at its end is kept
  // for the next read, and a line longer than the buffer makes it grow.
  std::vector<char> buffer(kReadChunk);
  size_t kept = 0;
  for (;;) {
    if (buffer.size() - kept < kReadChunk / 2) buffer.resize(buffer.size() * 2);
    file.read(buffer.data() + kept, std::streamsize(buffer.size() - kept));
    const size_t filled = kept + size_t(file.gcount());
    if (filled == kept) break;
    const size_t used = parseLines(std::string_view(buffer.data(), filled), read);
    kept = filled - used;
    std::memmove(buffer.data(), buffer.data() + used, kept);
  }
  if (file.bad()) return fail("a read failed");
  if (kept > 0) parseLine(withoutCarriageReturn(std::string_view(buffer.data(), kept)), read);
  replay = std::move(read);
  return true;
}

bool prepareReplay(const std::filesystem::path& path, const std::filesystem::path& programFolder, Replay& replay,
                   std::string& error) {
  if (!readReplay(path, replay, error)) return false;
  std::filesystem::path snapshot = path;
  snapshot.replace_filename(path.stem());
  snapshot += "-memcard";
  replay.cardFolder = programFolder / "replay-memcard";
  return replaceWithCopy(snapshot, replay.cardFolder, error);
}
