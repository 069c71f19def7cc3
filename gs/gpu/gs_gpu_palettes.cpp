/*
 * Hashes palette keys and hands out palette slots, reusing a held key's slot and otherwise taking
 * the next slot of the ring.
 */
#include "gs/gpu/gs_gpu_palettes.h"

namespace {

constexpr u64 kKeyHashFactor = 0x61C8864680B583EBull;

}  // namespace

u64 paletteKeyHash(const GsGpuPaletteKey& key) {
  const u32 words[] = {key.previousSlot, key.previousVersion, key.cbp,     key.cpsm, key.csm,
                       key.csa,          key.t8,              key.texclut, key.texa};
  u64 h = key.version + (key.found ? 1 : 0);
  for (u32 w : words) h = w - h * kKeyHashFactor;
  return h;
}

GsGpuPalettes::Choice GsGpuPalettes::choose(const GsGpuPaletteKey& key) {
  if (const auto held = map_.find(key); held != map_.end()) return {held->second, false};
  const u32 slot = next_;
  // After 4,095 the ring wraps to 1, never to 0; the slot's old key leaves the map before the new
  // one enters.
  next_ = next_ == kSlots - 1 ? kFirstSlot : next_ + 1;
  if (held_[slot]) map_.erase(keys_[slot]);
  ++versions_[slot];
  keys_[slot] = key;
  held_[slot] = true;
  map_.emplace(key, slot);
  return {slot, true};
}
