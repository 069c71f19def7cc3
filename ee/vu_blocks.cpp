// Compiled VU blocks: the code hash, the registry and the lookup at a block
// start. A block runs from its start up to and including the first branch or
// end bit and the pair after it (its delay slot), or ends after
// VuMicro::kMaxBlock pairs or at the end of code memory.
#include "ee/vu_blocks.h"

#include <mutex>
#include <utility>

#include "common/fnv1a.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_types.h"

std::atomic<int> vuBlockGeneration{0};

namespace {

constexpr uint32_t kPairBytes = 8;

struct Registry {
  std::mutex mutex;  // guards the exchange of `current` and the provider, not the search
  std::shared_ptr<const VuBlockMap> current;
  VuBlockProvider provider;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Entries whose hash is already there are dropped: the first one met wins.
void insertNew(VuBlockMap& map, std::span<const VuBlockEntry> entries) {
  for (const VuBlockEntry& entry : entries) map.try_emplace(entry.hash, entry);
}

}  // namespace

uint64_t vuBlockHash(uint32_t start, const uint8_t* code, int pairs) {
  return fnv1a64(code, static_cast<size_t>(pairs) * kPairBytes, kFnv1aOffsetBasis ^ start);
}

void setVuBlockProvider(VuBlockProvider provider) {
  Registry& r = registry();
  std::shared_ptr<const VuBlockMap> discarded;
  {
    const std::lock_guard lock(r.mutex);
    r.provider = std::move(provider);
    discarded = std::exchange(r.current, nullptr);
  }
  // Blocks a unit found in the discarded registry are looked up again.
  if (discarded) vuBlockGeneration.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const VuBlockMap> vuBlocks() {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  if (!r.current) {
    std::vector<VuBlockEntry> entries;
    if (r.provider) r.provider(entries);
    auto built = std::make_shared<VuBlockMap>();
    insertNew(*built, entries);
    r.current = std::move(built);
  }
  return r.current;
}

void addVuBlocks(std::span<const VuBlockEntry> entries) {
  auto next = std::make_shared<VuBlockMap>(*vuBlocks());
  insertNew(*next, entries);
  Registry& r = registry();
  std::shared_ptr<const VuBlockMap> replaced;  // freed outside the lock, or by its last reader
  {
    const std::lock_guard lock(r.mutex);
    replaced = std::exchange(r.current, std::move(next));
  }
  vuBlockGeneration.fetch_add(1, std::memory_order_release);
}

int VuMicro::blockLength(uint32_t pc) const {
  int pairs = 0;
  for (uint64_t a = pc; a + kPairBytes <= codeSize_ && pairs < kMaxBlock; a += kPairBytes, ++pairs) {
    if (vu::rawPair(code_, static_cast<uint32_t>(a)).endsBlock()) {
      // The delay slot belongs to the block while it lies in code memory.
      return a + 2 * kPairBytes <= codeSize_ ? pairs + 2 : pairs + 1;
    }
  }
  return pairs;
}

VuBlockFn VuMicro::findBlock(uint32_t pc) {
  if (uint64_t{pc} + kPairBytes > codeSize_) return nullptr;
  const int pairs = blockLength(pc);  // at least 1 here
  const uint64_t hash = vuBlockHash(pc, code_ + pc, pairs);
  const std::shared_ptr<const VuBlockMap> blocks = vuBlocks();
  // The same hash for another start or length is another block.
  if (const auto it = blocks->find(hash);
      it != blocks->end() && it->second.start == pc && it->second.pairs == static_cast<uint32_t>(pairs)) {
    return it->second.fn;
  }
  vuBlockCollection().record(pc, code_ + pc, pairs, hash);
  return nullptr;
}
