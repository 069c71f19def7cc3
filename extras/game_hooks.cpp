/*
 * Puts the hooks into the CPU's recompiled-entry table in groups that go in whole or not at all.
 * Each replaced entry is kept in the shared GameHooks object, so the hook can still run the game's
 * function through it. installGameHooks calls the installers one feature at a time, and the
 * wide-screen installer stops before its two dependent hooks when its own pair cannot go in.
 */
#include "extras/game_hooks.h"

#include <algorithm>

namespace {

bool available(const Cpu& cpu, const GameHookSlot& hook) {
  const u32 slot = slotOf(hook.address);
  return slot < cpu.entries.size() && cpu.entries[slot] != nullptr;
}

// The table is sorted by address: one row per game function.
constexpr bool sortedByAddress() {
  // With <= as the comparison, two neighbouring rows with the same address fail the check, so the
  // addresses must rise strictly and no game function is hooked twice.
  return std::is_sorted(std::begin(kGameHookSlots), std::end(kGameHookSlots),
                        [](const GameHookSlot& a, const GameHookSlot& b) { return a.address <= b.address; });
}
static_assert(sortedByAddress());

}  // namespace

bool installTogether(Cpu& cpu, std::initializer_list<GameHookSlot> group) {
  // Every slot of the group is checked before any is written, so a group that fails leaves the
  // table and the saved entries as they were.
  if (!std::all_of(group.begin(), group.end(), [&](const GameHookSlot& hook) { return available(cpu, hook); })) {
    return false;
  }
  GameHooks& hooks = gameHooks();
  for (const GameHookSlot& hook : group) {
    rc::Function& slot = cpu.entries[slotOf(hook.address)];
    if (slot == hook.hook) continue;  // installed already: its saved entry stays the game's
    hooks.*hook.saved = slot;
    slot = hook.hook;
  }
  return true;
}

void installWideHooks(Cpu& cpu) {
  if (!installTogether(cpu, {kWideProjectionHook, kWideArgsHook})) return;
  installTogether(cpu, {kUiLayerChainHook});
  installTogether(cpu, {kFrameCountHook});
}

void installAttackTurnHook(Cpu& cpu) { installTogether(cpu, {kAttackTurnHook}); }

void installSprintHooks(Cpu& cpu) { installTogether(cpu, {kSprintHook, kSprintMotionHook}); }

void installMouseCameraHook(Cpu& cpu) { installTogether(cpu, {kMouseCameraHook}); }

void installGameHooks(Cpu& cpu) {
  installWideHooks(cpu);
  installAttackTurnHook(cpu);
  installSprintHooks(cpu);
  installMouseCameraHook(cpu);
}
