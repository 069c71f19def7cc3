#pragma once
// The graphics card's palette slots: 4,096 palettes of 256 colours, slot 0
// never loaded. A CLUT load is known by its key (where the colours come
// from, what the source data is known as, and for 16-colour palettes the
// palette they are merged into); a key already held gives its slot back and
// loads nothing. New palettes take the slots 1 to 4,095 in a ring, each
// displacing the palette that held it.
#include <array>
#include <cstddef>
#include <unordered_map>

#include "common/types.h"

struct GsGpuPaletteKey {
  u32 previousSlot = 0;     // 16-colour palettes: the slot in force before the load; else 0
  u32 previousVersion = 0;  // that slot's content version; else 0
  u32 cbp = 0;
  u32 cpsm = 0;  // 0 PSMCT32, 2 PSMCT16, 10 PSMCT16S
  u32 csm = 0;   // 0 CSM1, 1 CSM2
  u32 csa = 0;
  u32 t8 = 0;       // 256 colours
  u32 texclut = 0;  // the low 22 bits of TEXCLUT for CSM2, 0 for CSM1
  u32 texa = 0;     // AEM << 16 | TA1 << 8 | TA0
  u64 version = 0;  // what the source data is known as
  bool found = false;  // the version is an upload's content hash

  bool operator==(const GsGpuPaletteKey&) const = default;
};

// h = version + found, then h = word - h x 0x61C8864680B583EB for each of
// the nine words in order.
u64 paletteKeyHash(const GsGpuPaletteKey& key);

class GsGpuPalettes {
public:
  static constexpr u32 kSlots = 4096;
  static constexpr u32 kFirstSlot = 1;  // slot 0 stays all zero

  struct Choice {
    u32 slot = 0;
    bool load = false;  // a new palette: the slot must be filled
  };

  // The slot of the key: the one that holds it, else the next of the ring,
  // whose palette leaves the map and whose version goes up.
  Choice choose(const GsGpuPaletteKey& key);

  u32 version(u32 slot) const { return versions_[slot % kSlots]; }
  size_t held() const { return map_.size(); }
  bool holds(const GsGpuPaletteKey& key) const { return map_.contains(key); }
  u32 nextSlot() const { return next_; }

private:
  struct KeyHash {
    size_t operator()(const GsGpuPaletteKey& key) const { return static_cast<size_t>(paletteKeyHash(key)); }
  };

  u32 next_ = kFirstSlot;
  std::array<u32, kSlots> versions_{};
  std::array<GsGpuPaletteKey, kSlots> keys_{};
  std::array<bool, kSlots> held_{};
  std::unordered_map<GsGpuPaletteKey, u32, KeyHash> map_;
};
