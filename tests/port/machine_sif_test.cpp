// The machine gives the SIF link its disc, the memory-card folder beside the
// settings and the clock's start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "disc/iso9660.h"
#include "ee/memory.h"
#include "port/machine.h"
#include "port/run_options.h"

namespace {

TEST(MachineSif, TheLinkGetsTheDiscTheCardFolderAndTheClock) {
  // The image is built in place: an entry and one segment, both at 0x00100000. Nothing is run.
  const ElfImage elf{0x00100000, {{0x00100000, 0x100, 0x100}}};
  Memory memory;
  RunOptions options;
  options.headless = true;
  Iso9660 disc;
  // before and after bracket construction, so rtcBase, taken in seconds from the system clock,
  // must fall between them.
  const auto before = std::chrono::system_clock::now();
  // The program folder does not exist; the card folder is derived from the base folder alone.
  Machine machine(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc, "/base/folder", "no-such-folder");
  const auto after = std::chrono::system_clock::now();
  EXPECT_EQ(&machine.sif.disc, &disc);
  EXPECT_EQ(machine.sif.memoryCardFolder, std::filesystem::path("/base/folder/memcard"));
  const auto seconds = [](auto t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(machine.sif.rtcBase, seconds(before));
  EXPECT_LE(machine.sif.rtcBase, seconds(after));
  EXPECT_EQ(machine.kernel.sif, &machine.sif);
  // Construction registers exactly one event source with the timers.
  ASSERT_EQ(memory.timers.eventSources.size(), 1u) << "the link's next event";
}

}  // namespace
