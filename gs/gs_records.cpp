#include "gs/gs_records.h"

#include <immintrin.h>

#include <cstddef>
#include <memory>

static_assert(sizeof(GsKick) == 128, "two cache lines");
static_assert(sizeof(GsVertex) * 3 == 120 && offsetof(GsKick, kind) == 120 && offsetof(GsKick, state) == 124);

void GsRecords::addKick(std::span<const GsVertex, 3> v, GsPrimitiveKind kind) {
  GsKick& to = appendKick();
  const u32 state = lastState_;
  if (!streamed) {
    std::construct_at(&to, GsKick{{v[0], v[1], v[2]}, kind, state});
    return;
  }
  // The vertices are 120 bytes in a row: three whole 32-byte words, then 24
  // bytes taken by a masked load (nothing past them is read), with the kind
  // and the state index in the last two lanes.
  const auto* from = reinterpret_cast<const char*>(v.data());
  const __m256i tailMask = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
  __m256i tail = _mm256_maskload_epi32(reinterpret_cast<const int*>(from + 96), tailMask);
  tail = _mm256_insert_epi32(tail, static_cast<int>(kind), 6);
  tail = _mm256_insert_epi32(tail, static_cast<int>(state), 7);
  auto* into = reinterpret_cast<__m256i*>(&to);
  _mm256_stream_si256(into, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  _mm256_stream_si256(into + 1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
  _mm256_stream_si256(into + 2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64)));
  _mm256_stream_si256(into + 3, tail);
}

void fenceStreamedRecords() { _mm_sfence(); }

void GsKickBlockRelease::operator()(GsKick* block) const {
  std::allocator<GsKick>().deallocate(block, GsRecords::kBlockKicks);
}

void GsRecords::clear() {
  states_.clear();
  size_ = 0;
  next_ = end_ = nullptr;
  if (pool == nullptr) return;
  // The first block last, to be taken first: the one surely written.
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) pool->give(std::move(*block));
  blocks_.clear();
}

void GsRecords::addBlock() {
  if (pool != nullptr && !pool->empty()) {
    blocks_.push_back(pool->take());
  } else {
    blocks_.emplace_back(std::allocator<GsKick>().allocate(kBlockKicks));
  }
}

void GsRecords::nextBlock() {
  const size_t block = size_ / kBlockKicks;
  if (block == blocks_.size()) addBlock();
  next_ = blocks_[block].get();
  end_ = next_ + kBlockKicks;
}

void GsRecords::push_back(const GsPrimitive& record) {
  const GsDrawState& state = record;
  if (states_.empty() || !(states_.back() == state)) addState(state);
  addKick(record.v, record.kind);
}

void GsRecords::appendTo(std::vector<GsPrimitive>& out) const {
  out.resize(out.size() + size());
  for (size_t i = 0; i < size(); ++i) record(i, out[out.size() - size() + i]);
}

void GsRecords::record(size_t i, GsPrimitive& out, u32* heldState) const {
  const GsKick& k = kick(i);
  if (heldState == nullptr || *heldState != k.state) {
    static_cast<GsDrawState&>(out) = states_[k.state];
    if (heldState != nullptr) *heldState = k.state;
  }
  // Three assignments, not std::copy: for 120 bytes the library's copy stores
  // 64-byte vectors, which in a record on the stack straddle cache lines at
  // half of its alignments, and then every load of the vertices that follows
  // waits for those stores to reach the cache (a third more time per
  // primitive in a batch's expansion, by where the stack happened to lie).
  out.v[0] = k.v[0];
  out.v[1] = k.v[1];
  out.v[2] = k.v[2];
  out.kind = k.kind;
}
