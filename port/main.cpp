// The main program: reads the command line, finds and checks the disc image,
// loads the boot ELF, builds the machine, runs the game and reports the run.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8_path.h"
#include "disc/iso9660.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "extras/make_icon.h"
#include "platform/arguments.h"
#include "port/cpu_placement.h"
#include "port/disc_image.h"
#include "port/disc_search.h"
#include "port/error_report.h"
#include "port/folders.h"
#include "port/function_recompiler.h"
#include "port/game_window_controller.h"
#include "port/machine.h"
#include "port/replay.h"
#include "port/run_options.h"
#include "port/sample_profiler.h"
#include "port/settings.h"
#include "port/stop_report.h"
#include "port/vu_block_compiler.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// A window shows the game's own icon, drawn once, when it is missing; without
// it the window falls back to the program's built-in one.
void drawMissingIcon(Iso9660& iso) {
  const std::filesystem::path path = iconPath();
  std::error_code ec;
  if (path.empty() || std::filesystem::exists(path, ec) || ec) return;
  std::string ignored;
  makeIcon(iso, path, ignored);
}

// The one settings object from the settings file; a missing file is written
// with the values now held.
void loadWindowSettings(const std::filesystem::path& settingsFile) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(settingsFile, ec);
  settings().load(settingsFile);
  if (!existed) settings().save();
}

int runProgram(int argc, char** argv) {

  RunOptions options;
  std::string error;
  const std::vector<std::string> arguments = platform::commandArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  switch (parseCommandLine(args, options, error)) {
    case CommandLine::kHelp:
      std::fputs(kUsageText, stdout);
      return kExitOk;
    case CommandLine::kError:
      reportError(error);
      return kExitFailed;
    case CommandLine::kRun:
      break;
  }

  const std::optional<Folders> folders = programFolders(error);
  if (!folders) {
    reportError(error);
    return kExitFailed;
  }

  std::filesystem::path image;
  if (!searchDiscImage(options, folders->settingsFile, chooseDiscImage, image, error)) {
    reportError(error);
    return kExitFailed;
  }
  if (image.empty()) {
    std::fputs(kUsageText, stdout);
    reportError(kNoImageMessage);
    return kExitFailed;
  }

  Iso9660 iso;
  if (!iso.open(image, error)) {
    reportError(error);
    return kExitFailed;
  }
  const std::optional<BootFile> boot = checkDisc(iso, image, error);
  if (!boot) {
    reportError(error);
    return kExitFailed;
  }
  std::printf("disc:  %s (%zu files)\nboot:  %s (%u bytes)\n", utf8FromPath(image.filename()).c_str(),
              iso.files().size(), boot->bootPath.c_str(), boot->file.size);
  std::fflush(stdout);

  const std::optional<std::vector<u8>> bootBytes = readBootFile(iso, *boot, error);
  if (!bootBytes) {
    reportError(error);
    return kExitFailed;
  }
  Memory memory;
  ElfImage elf;
  if (!loadElf(*bootBytes, memory, elf, error)) {
    reportError(error);
    return kExitFailed;
  }
  for (const ElfSegment& segment : elf.segments) {
    std::printf("load:  0x%08X  file 0x%06X  mem 0x%06X\n", segment.vaddr, segment.fileSize, segment.memSize);
  }
  std::printf("entry: 0x%08X\n\n", elf.entry);
  std::fflush(stdout);

  // Tool modes end the process here, before any emulation. Like every tool
  // failure, their error line goes to standard output without a message box.
  if (!options.iconOut.empty()) {
    if (!makeIcon(iso, options.iconOut, error)) {
      std::printf("error: %s\n", error.c_str());
      return kExitFailed;
    }
    return kExitOk;
  }
  if (!options.headless) drawMissingIcon(iso);
  if (!options.vuBlockSources.empty()) {
    if (!recomp::compileVuBlocks(recomp::splitVuBlockSources(utf8FromPath(options.vuBlockSources)), *bootBytes,
                                 options.vuRecompileOut, error)) {
      std::printf("error: %s\n", error.c_str());
      return kExitFailed;
    }
    return kExitOk;
  }
  if (!options.recompileList.empty()) {
    if (!recomp::recompileFunctions(memory, options.recompileList, options.onlyList, options.recompileOut, error)) {
      std::printf("error: %s\n", error.c_str());
      return kExitFailed;
    }
    return kExitOk;
  }

  // Without a display, window mode ends here, before anything is written.
  if (!options.headless) {
    const std::string problem = gameWindowProblem();
    if (!problem.empty()) {
      reportError(problem);
      return kExitFailed;
    }
  }

  // A replay that cannot be read ends the program before any card folder is
  // touched.
  MachineInput input;
  if (!options.replayPath.empty()) {
    Replay replay;
    if (!prepareReplay(options.replayPath, folders->program, replay, error)) {
      reportError(error);
      return kExitFailed;
    }
    input.replay = std::move(replay);
  }

  // --dump frames go to the program folder's "frames": a folder that cannot
  // be made is an error before any card folder is touched.
  if (options.dumpEvery != 0 && !createFramesFolder(folders->program, error)) {
    reportError(error);
    return kExitFailed;
  }

  // Window mode: the settings file is read (and written once with the
  // defaults when there is none), then the machine opens the window.
  std::string windowError;
  if (!options.headless) {
    loadWindowSettings(folders->settingsFile);
    input.makeWindow = [&windowError](PadInput& pad, int width, int height) -> std::unique_ptr<GameWindow> {
      return createGameWindow(pad, settings(), width, height, windowError);
    };
  }

  Machine machine(memory, options, elf, boot->bootPath, iso, folders->base, folders->program, std::move(input));
  std::fflush(stdout);
  // A window that could not be made ends the program before the game runs.
  if (!options.headless && machine.window == nullptr) {
    reportError(windowError);
    return kExitFailed;
  }
  // The emulation thread gets a fast core of its own where the machine has
  // one to spare, and is sampled as "emulation" with VELMIRE_SAMPLE.
  pinThreadToFastCore();
  profileThisThread("emulation");
  machine.run();
  printStopReport(machine, stdout);
  // Whatever ended the run, it ran: the reason is in the report.
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  attachParentConsole();
  // Bad input is checked where it is read; this only keeps a failed allocation
  // for a huge record of a damaged disc from ending the program without a word.
  try {
    return runProgram(argc, argv);
  } catch (const std::exception& e) {
    reportError(std::string("cannot go on: ") + e.what());
    return kExitFailed;
  }
}
