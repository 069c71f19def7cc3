/*
 * Turns the main program's arguments into RunOptions. parseCommandLine walks the words in order
 * and looks each one up in a fixed table of option words. It hands that entry's apply function as
 * many following words as the entry asks for, and treats any other word as the disc image path.
 * The apply functions come from small factories that bind a RunOptions member pointer, so one
 * factory serves every flag, decimal or path option. Numbers are read from their leading digits
 * only, and malformed values are reported through the shared error string.
 */
#include "port/run_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "common/format.h"
#include "platform/arguments.h"
#include "port/settings.h"

const char* const kUsageText =
    "usage: velmire [image.iso] [options]\n"
    "  image.iso        original disc image (default: first .iso in this folder or its parents)\n"
    "  --max N          stop after N instructions (default: run until the window is closed)\n"
    "  --headless       no window\n"
    "  --dump N         save every Nth frame as build/frames/frameNNNNN.bmp\n"
    "  --dump-from N    with --dump: only from frame N on\n"
    "  --stats N        print frame rate and where the time went every N frames\n"
    "  --replay F       play back a session recorded in window mode (build/recording.txt)\n"
    "  --input S        scripted presses, e.g. 200-205:start,300-303:cross+up (frames:buttons)\n"
    "  --calls F        write every function the game called, in first-call order, to F\n"
    "  --calls-from N   count calls (and --profile samples) only from frame N on\n"
    "  --frames N       stop at frame N\n"
    "  --profile        report where the game spends its time\n"
    "  --peek ADDR      print a word of EE memory at the end (hex)\n"
    "  --interp         run everything on the interpreter (ignore recompiled code)\n"
    "  --software       draw with the CPU instead of the graphics card\n"
    "  --wide           16:9 (wider camera, movies kept 4:3; F10 does it in the window)\n"
    "  --attack-turn    attacks turn to the locked enemy in a replay of a recording made without it\n"
    "  --sprint         L3 sprints in a replay of a recording made without it\n"
    "  --recompile L D  translate the functions listed in L (Ghidra export) to C++ in folder D\n"
    "  --make-icon F    draw the program's icon (the game's memory card icon, from the disc) into F\n"
    "  --only F         with --recompile: only the functions whose addresses are in F\n"
    "  --vu-recompile B D  compile the VU micro-program blocks in B (files separated by ';') to C++ in D: collected\n"
    "                   (VELMIRE_VU_COLLECT), or an index of where they are in the game's executable "
    "(tools/recomp/vu-blocks.idx)\n";

namespace {

// The longest leading number of the text in the given base; the rest is ignored.
// False when there is no leading digit or the number does not fit T.
template <typename T>
bool leadingNumber(std::string_view text, int base, T& value) {
  // from_chars stops at the first character that is not a digit of the base, so "12abc" gives 12.
  // On failure it leaves value as it was, so a rejected option keeps the field's earlier or
  // default value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end != text.data();
}

bool leadingHex(std::string_view text, u32& value) {
  // One optional prefix is dropped, so "0x1F" and "1f" both give 0x1F; "0x" alone leaves nothing
  // to read and fails.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  return leadingNumber(text, 16, value);
}

bool leadingDecimal(std::string_view text, u64& value) {
  return leadingNumber(text, 10, value);
}

using Values = std::vector<std::string_view>;
// Applies the option's values; false with the error text when one is malformed.
using Apply = std::function<bool(RunOptions&, const Values&, std::string&)>;

struct Option {
  std::string_view word;
  int values;
  Apply apply;
};

// The assignment's value is true, so these options cannot fail; their entries take no values, so
// the list is empty.
Apply flag(bool RunOptions::*field) {
  return [field](RunOptions& o, const Values&, std::string&) { return (o.*field = true); };
}

// The word is captured only for the error text. Example: "--dump 10" stores 10 in dumpEvery, while
// "--dump -1" has no leading digit for an unsigned number and fails.
Apply decimal(std::string_view word, u64 RunOptions::*field) {
  return [word, field](RunOptions& o, const Values& v, std::string& error) {
    if (leadingDecimal(v[0], o.*field)) return true;
    error = text::format("{} needs a decimal number that fits 64 bits, not \"{}\"", word, v[0]);
    return false;
  };
}

using PathField = std::filesystem::path RunOptions::*;

Apply path(PathField field) {
  return [field](RunOptions& o, const Values& v, std::string&) {
    o.*field = platform::argumentPath(v[0]);
    return true;
  };
}

Apply pathPair(PathField first, PathField second) {
  return [first, second](RunOptions& o, const Values& v, std::string&) {
    o.*first = platform::argumentPath(v[0]);
    o.*second = platform::argumentPath(v[1]);
    return true;
  };
}

// Shared by --peek and --dump-mem so both give the same message; out is written only when the text
// parses.
bool hexValue(std::string_view word, std::string_view value, u32& out, std::string& error) {
  if (leadingHex(value, out)) return true;
  error = text::format("{} needs a hexadecimal number that fits 32 bits, not \"{}\"", word, value);
  return false;
}

const std::vector<Option>& options() {
  // Built on the first call and kept as a function-local static, so the lambdas and their captured
  // member pointers outlive every parse. An entry's values count is how many following words
  // parseCommandLine hands to apply.
  static const std::vector<Option> table = {
      {"--max", 1, decimal("--max", &RunOptions::maxInstructions)},
      {"--headless", 0, flag(&RunOptions::headless)},
      {"--dump", 1, decimal("--dump", &RunOptions::dumpEvery)},
      {"--dump-from", 1, decimal("--dump-from", &RunOptions::dumpFrom)},
      {"--stats", 1, decimal("--stats", &RunOptions::statsEvery)},
      {"--replay", 1, path(&RunOptions::replayPath)},
      {"--input", 1,
       [](RunOptions& o, const Values& v, std::string& error) { return parseInputScript(v[0], o.inputScript, error); }},
      {"--calls", 1, path(&RunOptions::callsPath)},
      {"--calls-from", 1, decimal("--calls-from", &RunOptions::callsFrom)},
      {"--frames", 1, decimal("--frames", &RunOptions::stopFrame)},
      {"--profile", 0, flag(&RunOptions::profile)},
      {"--peek", 1,
       [](RunOptions& o, const Values& v, std::string& error) {
         // Each --peek appends one address, so the option may be given several times.
         u32 address = 0;
         if (!hexValue("--peek", v[0], address, error)) return false;
         o.peeks.push_back(address);
         return true;
       }},
      {"--dump-mem", 3,
       [](RunOptions& o, const Values& v, std::string& error) {
         MemoryDumpRequest request;
         // Both numbers are checked before the file word is used; when the address fails, the size
         // is not parsed and nothing is appended.
         if (!hexValue("--dump-mem", v[0], request.address, error) || !hexValue("--dump-mem", v[1], request.size, error))
           return false;
         request.file = platform::argumentPath(v[2]);
         o.memoryDumps.push_back(std::move(request));
         return true;
       }},
      {"--wav", 1, path(&RunOptions::wavPath)},
      {"--scale", 1,
       [](RunOptions& o, const Values& v, std::string& error) {
         int scale = 0;
         // This parse is signed, so a leading minus is accepted: "-3" reads as -3 and is then
         // clamped.
         if (!leadingNumber(v[0], 10, scale)) {
           error = text::format("--scale needs a whole number, not \"{}\"", v[0]);
           return false;
         }
         // Out-of-range scales are pulled into 1 to 4 rather than rejected: 9 gives 4, and 0 or -3
         // gives 1.
         o.scale = std::clamp(scale, 1, 4);
         return true;
       }},
      // At once on the one settings object; in window mode the settings file,
      // read later, overrides it when it holds the key.
      {"--wide", 0,
       [](RunOptions&, const Values&, std::string&) {
         // The settings keep this change even if a later word ends the parse with kError, since
         // nothing undoes it.
         settings().wide = true;
         return true;
       }},
      {"--attack-turn", 0, flag(&RunOptions::attackTurn)},
      {"--sprint", 0, flag(&RunOptions::sprint)},
      {"--filter", 0, flag(&RunOptions::textureFilter)},
      {"--software", 0, flag(&RunOptions::software)},
      {"--interp", 0, flag(&RunOptions::interpreterOnly)},
      {"--recompile", 2, pathPair(&RunOptions::recompileList, &RunOptions::recompileOut)},
      {"--vu-recompile", 2, pathPair(&RunOptions::vuBlockSources, &RunOptions::vuRecompileOut)},
      {"--make-icon", 1, path(&RunOptions::iconOut)},
      {"--only", 1, path(&RunOptions::onlyList)},
  };
  return table;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& args, RunOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help") return CommandLine::kHelp;
    const auto& table = options();
    // Linear search over the table; the first entry with an equal word wins.
    auto option = std::find_if(table.begin(), table.end(), [&](const Option& op) { return op.word == arg; });
    // An option whose values are not all there is an image path like any other word.
    if (option == table.end() || i + size_t(option->values) >= args.size()) {
      o.imagePath = platform::argumentPath(arg);
      continue;
    }
    // The views point into args, so they are valid only during apply; path values are copied into
    // path objects there.
    Values values(args.begin() + std::ptrdiff_t(i + 1), args.begin() + std::ptrdiff_t(i + 1 + size_t(option->values)));
    // The first malformed value stops the parse; options applied before it stay applied in o.
    if (!option->apply(o, values, error)) return CommandLine::kError;
    // Skipping the consumed words keeps a value from being read as an option or image: in "--calls
    // --max", "--max" is the file name for --calls.
    i += size_t(option->values);
  }
  return CommandLine::kRun;
}
