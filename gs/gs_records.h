#pragma once
// The primitive records of a draw batch, as the batch keeps them: for each
// kicked primitive its vertices and type (two cache lines), and the draw
// states they refer to, each kept once for the primitives that share it. The
// GS thread writes them and the GS workers read them on other cores, so every
// line written costs the GS thread a fetch from the workers' caches: a whole
// record repeated the draw state and cost six.
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "gs/gs_primitive.h"

// One kicked primitive and the index of its draw state in the list.
struct alignas(64) GsKick {
  GsVertex v[3];
  GsPrimitiveKind kind = GsPrimitiveKind::kPoint;
  u32 state = 0;
};

// Leaves an element made without arguments unwritten, for an append that
// fills it at once.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}

  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

// Streaming stores are ordered with no other store: whoever hands records to
// another thread calls this first.
void fenceStreamedRecords();

// A block of kicks, its kicks unwritten until appended.
struct GsKickBlockRelease {
  void operator()(GsKick* block) const;
};
using GsKickBlock = std::unique_ptr<GsKick[], GsKickBlockRelease>;

// The blocks that emptied record lists let go, for the lists filled next, on
// one thread: a block written before has its pages mapped and, taken last
// given first, likely its lines in the cache, where a block new to a list
// faulted its pages in one by one on the thread that writes the records
// (blocks that a list had but never filled did too, whenever a larger batch
// first reached them).
class GsKickBlockPool {
public:
  // Blocks kept at most (16 MiB); more are freed.
  static constexpr size_t kMaxBlocks = 256;

  bool empty() const { return free_.empty(); }
  size_t size() const { return free_.size(); }
  GsKickBlock take() {
    GsKickBlock block = std::move(free_.back());
    free_.pop_back();
    return block;
  }
  void give(GsKickBlock&& block) {
    if (free_.size() < kMaxBlocks) free_.push_back(std::move(block));
  }

private:
  std::vector<GsKickBlock> free_;
};

class GsRecords {
public:
  // Kicks are kept in blocks of this many (64 KiB, below the size that the
  // heap takes fresh pages for), which stay where they are: a growing list
  // copies nothing, and one emptied for the next batch keeps its blocks.
  static constexpr size_t kBlockKicks = 512;

  GsRecords() = default;
  GsRecords(std::initializer_list<GsPrimitive> records) { assign(records.begin(), records.end()); }
  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return blocks_.size() * kBlockKicks; }
  void reserve(size_t records) {
    while (capacity() < records) addBlock();
  }
  // Empty again, keeping its blocks, or giving them to `pool` when it has one.
  void clear();

  // Appends a primitive under the draw state last added.
  void addState(const GsDrawState& state) {
    states_.push_back(state);
    lastState_ = static_cast<u32>(states_.size() - 1);
  }
  void addKick(std::span<const GsVertex, 3> v, GsPrimitiveKind kind);
  // Whether addKick writes with streaming stores, for GS workers on other
  // cores; plainly when this thread reads the records back itself (the draw
  // sink, the graphics-card renderer), which then finds them in its cache.
  bool streamed = true;
  // Where clear() leaves the blocks and new ones come from, on the thread
  // that fills the list; null: the list keeps its own.
  GsKickBlockPool* pool = nullptr;
  // Appends a whole record, with a new draw state when it differs from the
  // last one.
  void push_back(const GsPrimitive& record);

  const GsKick& kick(size_t i) const { return blocks_[i / kBlockKicks][i % kBlockKicks]; }
  const GsDrawState& stateOf(const GsKick& kick) const { return states_[kick.state]; }
  const GsDrawState& lastState() const { return states_.back(); }
  std::span<const GsDrawState> states() const { return states_; }
  // Record i whole. With `heldState`, `out` already holds that draw state
  // (~0u: none yet) and takes it anew only when record i has another one.
  void record(size_t i, GsPrimitive& out, u32* heldState = nullptr) const;
  GsPrimitive operator[](size_t i) const {
    GsPrimitive out;
    record(i, out);
    return out;
  }
  // Every record whole, at the end of `out`.
  void appendTo(std::vector<GsPrimitive>& out) const;

private:
  void addBlock();
  // The next kick's place, unwritten.
  GsKick& appendKick() {
    if (next_ == end_) nextBlock();
    ++size_;
    return *next_++;
  }
  // The block that kick size_ begins, added when there is none.
  void nextBlock();

  std::vector<GsDrawState> states_;
  std::vector<GsKickBlock> blocks_;
  size_t size_ = 0;
  GsKick* next_ = nullptr;  // where kick size_ goes, inside its block
  GsKick* end_ = nullptr;   // the end of that block
  u32 lastState_ = 0;
};
