// Installing the game hooks: which slots each installer takes, the pairs
// that go in only whole, the saved entries and the hand-over.
#include "extras/game_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extras/hook_bench.h"

namespace {

using hook_bench::HookBench;

// Returns entry + 4 so that a test can tell the value it gives apart from the address passed in.
u32 gameEntry(Cpu&, u32 entry) { return entry + 4; }

// The addresses of the game functions and their slots, as the game's table of
// recompiled entries numbers them: (address - 0x400000) / 4.
TEST(GameHooks, EachSlotIsItsAddressesWordFromTheTablesBase) {
  // slot = (address - 0x400000) / 4. For example, 0x435D40 - 0x400000 = 0x35D40 = 220480, and
  // 220480 / 4 = 55120.
  const struct {
    u32 address;
    u32 slot;
  } expected[] = {{0x435D40, 55120},  {0x44D0C0, 78896},  {0x46C240, 110736}, {0x46E980, 113248},
                  {0x5012A0, 263336}, {0x752698, 870822}, {0x775328, 906442}, {0x799FB8, 944110}};
  ASSERT_EQ(std::size(kGameHookSlots), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(kGameHookSlots[k].address, expected[k].address);
    EXPECT_EQ(slotOf(kGameHookSlots[k].address), expected[k].slot);
  }
}

struct InstallCase {
  std::string name;
  std::vector<u32> filled;  // addresses whose slots hold a game entry
  size_t tableSize;
  std::vector<u32> hooked;  // addresses whose slots get their hook
};

constexpr u32 kUi = 0x435D40, kMouse = 0x44D0C0, kAttack = 0x46C240, kSprint = 0x46E980, kFrame = 0x5012A0,
              kProjection = 0x752698, kArgs = 0x775328, kMotion = 0x799FB8;
const std::vector<u32> kAll = {kUi, kMouse, kAttack, kSprint, kFrame, kProjection, kArgs, kMotion};
// One past the motion slot, the highest of the eight, so every hook slot fits.
const size_t kWholeTable = slotOf(kMotion) + 1;

// The rows show these rules. The UI-layer, frame-count, projection and arguments hooks install
// only if both the projection and arguments slots are filled; UI-layer and frame-count are then
// each optional. Sprint and motion install both or neither. Mouse and attack install alone. A slot
// past the table's end counts as empty.
TEST(GameHooks, InstallersTakeTheSlotsThatHoldEntries) {
  const InstallCase cases[] = {
      {"every slot filled", kAll, kWholeTable, kAll},
      {"no 16:9 projection: none of the four 16:9 hooks", {kUi, kMouse, kAttack, kFrame, kArgs}, kWholeTable,
       {kMouse, kAttack}},
      {"no 16:9 arguments slot", {kUi, kMouse, kAttack, kFrame, kProjection}, kWholeTable, {kMouse, kAttack}},
      {"a table that ends before the arguments slot", {kUi, kMouse, kAttack, kFrame, kProjection}, slotOf(kArgs),
       {kMouse, kAttack}},
      {"no UI-layer slot: the frame count all the same", {kMouse, kAttack, kFrame, kProjection, kArgs}, kWholeTable,
       {kMouse, kAttack, kFrame, kProjection, kArgs}},
      {"no frame-count slot: the UI layer all the same", {kUi, kProjection, kArgs}, kWholeTable,
       {kUi, kProjection, kArgs}},
      {"a table that ends before the camera slot", kAll, slotOf(kMouse), {}},
      {"a table that reaches the sprint's slot but not the motion's: neither sprint hook", kAll, slotOf(kMotion),
       {kUi, kMouse, kAttack, kFrame, kProjection, kArgs}},
      {"only the sprint pair filled: both sprint hooks", {kSprint, kMotion}, kWholeTable, {kSprint, kMotion}},
      {"an empty motion slot: neither sprint hook", {kAttack, kSprint}, kWholeTable, {kAttack}},
      {"an empty sprint slot: neither sprint hook", {kMouse, kMotion}, kWholeTable, {kMouse}},
      {"no table (--interp)", {}, 0, {}},
  };
  HookBench b;
  for (const InstallCase& c : cases) {
    // Clears the saved entries, so one row's installs do not show in the next row's checks.
    gameHooks().reset();
    b.cpu.entries.assign(c.tableSize, nullptr);
    for (u32 address : c.filled) {
      // Addresses whose slot lies past the table's end stay empty.
      if (slotOf(address) < c.tableSize) b.cpu.entries[slotOf(address)] = gameEntry;
    }
    // want starts as this copy and gets a hook only at the listed addresses. Every other entry,
    // filled or not, must come through unchanged.
    const std::vector<rc::Function> before = b.cpu.entries;
    installGameHooks(b.cpu);
    std::vector<rc::Function> want = before;
    for (const GameHookSlot& slot : kGameHookSlots) {
      const bool hooked = std::find(c.hooked.begin(), c.hooked.end(), slot.address) != c.hooked.end();
      if (hooked) want[slotOf(slot.address)] = slot.hook;
      EXPECT_EQ(gameHooks().*slot.saved, hooked ? gameEntry : nullptr) << c.name << " 0x" << std::hex << slot.address;
    }
    EXPECT_TRUE(b.cpu.entries == want) << c.name;
  }
}

TEST(GameHooks, TheCameraHookTakesItsOwnAddressNotTheWordsBefore) {
  HookBench b;
  gameHooks().reset();
  b.cpu.entries.assign(kWholeTable, nullptr);
  b.cpu.entries[slotOf(kMouse)] = gameEntry;
  b.cpu.entries[78832] = gameEntry;  // 0x44CFC0, 256 bytes earlier
  // Only the camera's own slot is replaced. The filled slot 256 bytes earlier keeps gameEntry.
  installMouseCameraHook(b.cpu);
  EXPECT_EQ(b.cpu.entries[slotOf(kMouse)], &hookMouseCamera);
  EXPECT_EQ(b.cpu.entries[78832], &gameEntry);
}

TEST(GameHooks, InstallingAgainKeepsTheGamesEntry) {
  HookBench b;
  gameHooks().reset();
  b.cpu.entries.assign(kWholeTable, nullptr);
  for (u32 address : kAll) b.cpu.entries[slotOf(address)] = gameEntry;
  installGameHooks(b.cpu);
  // The second install finds hooks in the slots. The saved entries must still be gameEntry, not
  // the hooks themselves.
  installGameHooks(b.cpu);
  for (const GameHookSlot& slot : kGameHookSlots) EXPECT_EQ(gameHooks().*slot.saved, &gameEntry);
}

// Every hook ends in the entry it replaced, with the same Cpu and entry, and
// returns what that returned.
TEST(GameHooks, EachHookHandsOverToTheEntryItReplaced) {
  HookBench b;
  for (const GameHookSlot& slot : kGameHookSlots) {
    gameHooks().*slot.saved = gameEntry;
    // address + 4 shows the hook called the saved entry with the same address and returned its
    // result.
    EXPECT_EQ(slot.hook(b.cpu, slot.address), slot.address + 4) << std::hex << slot.address;
  }
}

TEST(GameHooks, WithoutASavedEntryAHookMakesNoProgress) {
  HookBench b;
  for (const GameHookSlot& slot : kGameHookSlots) {
    gameHooks().*slot.saved = nullptr;
    b.cpu.s.pc = slot.address;
    // With no saved entry, the hook returns the entry it was given and leaves pc there, so
    // execution stays at that address.
    EXPECT_EQ(slot.hook(b.cpu, slot.address), slot.address) << std::hex << slot.address;
    EXPECT_EQ(b.cpu.s.pc, slot.address);
  }
}

TEST(GameHooks, ResetForgetsEverything) {
  GameHooks& hooks = gameHooks();
  hooks.savedFrameCount = gameEntry;
  hooks.gameFrameCounter = 5;
  hooks.uiLayerRepeatCount = 2;
  hooks.attackTurnLeft = 3;
  hooks.sprintMultiplier = 1.5f;
  hooks.sprintRamp = 0.5f;
  hooks.boneRotationWritten[32] = true;
  // reset restores the starting values: no saved entries, a zero counter, kUiLayerRepeatStart, a
  // multiplier of 1.0, no ramp, cleared bone marks, and no inputs.
  hooks.reset();
  EXPECT_EQ(hooks.savedFrameCount, nullptr);
  EXPECT_EQ(hooks.gameFrameCounter, 0u);
  EXPECT_EQ(hooks.uiLayerRepeatCount, GameHooks::kUiLayerRepeatStart);
  EXPECT_EQ(hooks.attackTurnLeft, 0);
  EXPECT_EQ(hooks.sprintMultiplier, 1.0f);
  EXPECT_EQ(hooks.sprintRamp, 0.0f);
  EXPECT_FALSE(hooks.boneRotationWritten[32]);
  EXPECT_EQ(hooks.inputs, nullptr);
}

}  // namespace
