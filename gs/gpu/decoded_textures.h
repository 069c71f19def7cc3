#pragma once
// The cache of textures decoded once from GS memory into RGBA8 textures that
// the graphics card filters with its own bilinear filter. Entries are known
// by the texture's buffer, format and size and by what its texels depend on
// besides GS memory (palette slot and version, or TEXA); an entry is decoded
// again when the version sum of its blocks changed. The cache holds between
// 288 and 384 MiB: past the upper bound the oldest entries go until the
// lower one is reached, except those a run has chosen and not yet drawn.
#include <array>
#include <functional>
#include <unordered_map>

#include "gs/gs_primitive.h"
#include "platform/gpu_device.h"

struct DecodedTextureKey {
  std::array<u32, 9> words{};
  bool operator==(const DecodedTextureKey&) const = default;
};

// tbp, tbw, tpsm, tw, th; palette formats then the slot, its content version,
// csa and 0; the others 0, 0, 0 and AEM << 16 | TA1 << 8 | TA0.
DecodedTextureKey decodedTextureKey(const GsDrawState& p, u32 paletteVersion);
// Whether p samples a decoded texture: textured, filtered, each axis
// repeating or clamping (the region modes read GS memory texel by texel).
bool wantsDecodedTexture(const GsDrawState& p);
// The palette key's hash from h = 0: h = word - h x 0x61C8864680B583EB.
u64 decodedTextureHash(const DecodedTextureKey& key);

struct DecodedTexture {
  static constexpr u64 kNew = ~u64{0};  // version of an entry never decoded
  GpuId texture = kNoGpuObject;
  GpuId unordered = kNoGpuObject;
  GpuId shaderResource = kNoGpuObject;
  u64 version = kNew;  // version sum of the texture's blocks at its last decode
  u64 stamp = 0;       // the use counter at its last use
  u64 bytes = 0;
  u32 holds = 0;       // runs that chose it and have not drawn yet
};

class DecodedTextures {
public:
  static constexpr u64 kTexelBytes = 4;
  static constexpr u64 kMostBytes = 402'653'184;   // 384 MiB
  static constexpr u64 kEvictedTo = 301'989'888;  // 288 MiB
  // Releases an evicted entry's objects.
  using Release = std::function<void(DecodedTexture&)>;

  DecodedTexture* find(const DecodedTextureKey& key);
  // Room for `bytes` more: when the total would pass kMostBytes, entries go
  // oldest first while it would pass kEvictedTo; held entries stay.
  void makeRoom(u64 bytes, const Release& release);
  // Enters a made entry, counting its bytes.
  DecodedTexture& insert(const DecodedTextureKey& key, const DecodedTexture& entry);
  // The use counter raised, the entry's stamp.
  void use(DecodedTexture& entry) { entry.stamp = ++uses_; }
  // Every entry's objects released, the cache emptied.
  void clear(const Release& release);

  u64 bytes() const { return bytes_; }
  size_t size() const { return entries_.size(); }

private:
  struct KeyHash {
    size_t operator()(const DecodedTextureKey& key) const { return static_cast<size_t>(decodedTextureHash(key)); }
  };
  std::unordered_map<DecodedTextureKey, DecodedTexture, KeyHash> entries_;
  u64 bytes_ = 0;
  u64 uses_ = 0;
};
