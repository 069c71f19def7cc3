/*
 * Builds the keys of decoded textures and keeps the cache's byte total in bounds. A draw that
 * passes wantsDecodedTexture gets a key from decodedTextureKey, which the map hashes with
 * decodedTextureHash. Before a new entry is inserted, makeRoom is called with its size, so that
 * insert's added bytes stay within the bounds.
 */
#include "gs/gpu/decoded_textures.h"

#include <algorithm>
#include <vector>

#include "gs/gpu/hardware_class.h"
#include "gs/gpu/primitive_rects.h"

namespace {

constexpr u64 kHashStep = 0x61C8864680B583EB;

}  // namespace

bool wantsDecodedTexture(const GsDrawState& p) {
  const auto filtered = [](u32 wrap) { return wrap == kWrapRepeat || wrap == kWrapClamp; };
  return p.tme && p.linear && filtered(p.wms) && filtered(p.wmt);
}

DecodedTextureKey decodedTextureKey(const GsDrawState& p, u32 paletteVersion) {
  DecodedTextureKey key{{p.tbp, p.tbw, p.tpsm, static_cast<u32>(p.tw), static_cast<u32>(p.th)}};
  if (paletteTexture(p.tpsm)) {
    key.words[5] = p.clutSerial;
    key.words[6] = paletteVersion;
    key.words[7] = p.csa;
  } else {
    key.words[8] = u32{p.aem} << 16 | p.ta1 << 8 | p.ta0;
  }
  return key;
}

u64 decodedTextureHash(const DecodedTextureKey& key) {
  u64 h = 0;
  // The fold depends on word order, so keys with the same words in different slots hash apart.
  for (u32 word : key.words) h = word - h * kHashStep;
  return h;
}

DecodedTexture* DecodedTextures::find(const DecodedTextureKey& key) {
  const auto it = entries_.find(key);
  return it != entries_.end() ? &it->second : nullptr;
}

void DecodedTextures::makeRoom(u64 bytes, const Release& release) {
  // Nothing is evicted until the total would pass kMostBytes. For example, 380 MiB held plus 8 MiB
  // requested comes to 388 MiB, which passes 384, so entries go until the total with the request
  // is at most 288 MiB.
  if (bytes_ + bytes <= kMostBytes) return;
  std::vector<decltype(entries_)::iterator> oldestFirst;
  oldestFirst.reserve(entries_.size());
  for (auto it = entries_.begin(); it != entries_.end(); ++it) oldestFirst.push_back(it);
  std::sort(oldestFirst.begin(), oldestFirst.end(), [](auto a, auto b) { return a->second.stamp < b->second.stamp; });
  for (auto it : oldestFirst) {
    if (bytes_ + bytes <= kEvictedTo) break;
    // A run still binds what it chose: that texture goes later.
    if (it->second.holds != 0) continue;
    release(it->second);
    bytes_ -= it->second.bytes;
    entries_.erase(it);
  }
}

DecodedTexture& DecodedTextures::insert(const DecodedTextureKey& key, const DecodedTexture& entry) {
  bytes_ += entry.bytes;
  return entries_.insert_or_assign(key, entry).first->second;
}

void DecodedTextures::clear(const Release& release) {
  for (auto& [key, entry] : entries_) release(entry);
  entries_.clear();
  bytes_ = 0;
}
