// The recompiled-entry table as the machine fills it: grown over the
// program's segments, one slot per entry, later entries replacing earlier
// ones, nothing below the recompiled range, never shrunk; with --interp, or
// while no library supplies an entry, nothing at all. The game hooks go over
// the entries at start and a late library never replaces one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "port/machine.h"
#include "port/run_options.h"

namespace {

constexpr u32 kBase = Cpu::kRecompBase;

u32 first(Cpu&, u32 entry) { return entry; }
u32 second(Cpu&, u32 entry) { return entry + 4; }

struct Slot {
  size_t index;
  rc::Function function;
};

struct Case {
  std::string name;
  size_t tableBefore;
  std::vector<ElfSegment> segments;
  std::vector<rc::Entry> entries;
  size_t tableAfter;
  std::vector<Slot> filled;  // every other slot is empty
};

TEST(MachineEntries, FillsTheTable) {
  const Case cases[] = {
      {"segments below the range add nothing", 0, {{0x100000, 0x800, 0x1000}}, {}, 0, {}},
      {"a segment at the base covers its memory size", 0, {{kBase, 0x10, 0x40}}, {}, 0x10, {}},
      {"a later segment grows the table further", 0, {{kBase, 0x10, 0x40}, {kBase + 0x100, 0, 0x20}}, {}, 0x48, {}},
      {"an entry inside the segment fills its slot", 0, {{kBase, 0x40, 0x40}}, {{kBase + 8, first}}, 0x10,
       {{2, first}}},
      {"an entry beyond every segment grows the table to it", 0, {{kBase, 0x40, 0x40}}, {{kBase + 0x400, first}},
       0x101, {{0x100, first}}},
      {"a later entry for the same address replaces the earlier", 0, {},
       {{kBase + 4, first}, {kBase + 4, second}}, 2, {{1, second}}},
      {"an entry below the range is ignored", 0, {}, {{kBase - 4, first}, {0x100000, second}}, 0, {}},
      {"a KSEG0 segment sizes nothing", 0, {{0x80400000, 0x10, 0x1000}}, {}, 0, {}},
      {"a segment past main memory is cut at its end", 0, {{0x1FFFF00, 0, 0x40000000}}, {}, 0x700000, {}},
      {"an entry past main memory is ignored", 0, {}, {{0x2000000, first}, {0xFFFFFFFC, second}}, 0, {}},
      {"the table never shrinks", 0x200, {{kBase, 0x10, 0x40}}, {{kBase, first}}, 0x200, {{0, first}}},
  };
  Memory memory;
  for (const Case& c : cases) {
    Cpu cpu(memory);
    cpu.entries.resize(c.tableBefore);
    fillRecompiledEntries(cpu, c.segments, c.entries);
    EXPECT_EQ(cpu.entries.size(), c.tableAfter) << c.name;
    std::vector<rc::Function> want(c.tableAfter, nullptr);
    for (const Slot& slot : c.filled) want.at(slot.index) = slot.function;
    EXPECT_TRUE(cpu.entries == want) << c.name;
  }
}

// A headless machine over a program of one segment at the table's base, with
// the libraries of `programFolder`.
struct HeadlessMachine {
  Memory memory;
  RunOptions options;
  Iso9660 disc;
  ElfImage elf{kBase, {{kBase, 0x100, 0x200}}};
  std::unique_ptr<Machine> machine;

  HeadlessMachine(bool interp, const std::filesystem::path& programFolder) {
    options.headless = true;
    options.interpreterOnly = interp;
    machine = std::make_unique<Machine>(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc,
                                        std::filesystem::path(), programFolder);
  }
};

TEST(MachineEntries, WithoutEntriesThereIsNoTable) {
  for (const bool interp : {false, true}) {
    HeadlessMachine m(interp, "no-such-folder");
    EXPECT_TRUE(m.machine->cpu.entries.empty()) << "interp " << interp;
  }
}

TEST(MachineEntries, TheGameHooksGoOverTheLibrariesEntriesUnlessInterpreting) {
  for (const bool interp : {false, true}) {
    HeadlessMachine m(interp, VELMIRE_HOOKED_FUNCTIONS);
    Machine& machine = *m.machine;
    EXPECT_EQ(gameHooks().inputs, &machine.hooks);
    EXPECT_EQ(machine.hooks.liveInput, &machine.sif.liveInput);
    for (const GameHookSlot& hook : kGameHookSlots) {
      const size_t slot = slotOf(hook.address);
      if (interp) {
        EXPECT_TRUE(machine.cpu.entries.empty());
        EXPECT_EQ(gameHooks().*hook.saved, nullptr);
      } else {
        ASSERT_LT(slot, machine.cpu.entries.size());
        EXPECT_EQ(machine.cpu.entries[slot], hook.hook) << std::hex << hook.address;
        EXPECT_NE(gameHooks().*hook.saved, nullptr) << std::hex << hook.address;
      }
    }
    if (!interp) {
      EXPECT_NE(machine.cpu.entries[0], nullptr);  // the library's other entry, unhooked
    }
  }
  EXPECT_EQ(gameHooks().inputs, nullptr);  // the machine is gone
}

TEST(MachineEntries, ALateLibraryNeverReplacesAHook) {
  Memory memory;
  Cpu cpu(memory);
  std::vector<rc::Entry> entries;
  for (const GameHookSlot& hook : kGameHookSlots) entries.push_back({hook.address, first});
  fillRecompiledEntries(cpu, {}, entries);
  installGameHooks(cpu);
  for (rc::Entry& entry : entries) entry.function = second;
  entries.push_back({kBase, second});  // an empty slot takes its entry
  EXPECT_EQ(fillLateEntries(cpu, {}, entries), 1u);
  for (const GameHookSlot& hook : kGameHookSlots) {
    EXPECT_EQ(cpu.entries[slotOf(hook.address)], hook.hook) << std::hex << hook.address;
    EXPECT_EQ(gameHooks().*hook.saved, &first);
  }
  gameHooks().reset();
}

}  // namespace
