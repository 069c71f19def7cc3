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

class GsRecords {
public:
  GsRecords() = default;
  GsRecords(std::initializer_list<GsPrimitive> records) { assign(records.begin(), records.end()); }
  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }

  size_t size() const { return kicks_.size(); }
  bool empty() const { return kicks_.empty(); }
  size_t capacity() const { return kicks_.capacity(); }
  void reserve(size_t records) { kicks_.reserve(records); }
  void clear() {
    states_.clear();
    kicks_.clear();
  }

  // Appends a primitive under the draw state last added.
  void addState(const GsDrawState& state) { states_.push_back(state); }
  void addKick(std::span<const GsVertex, 3> v, GsPrimitiveKind kind);
  // Whether addKick writes with streaming stores, for GS workers on other
  // cores; plainly when this thread reads the records back itself (the draw
  // sink, the graphics-card renderer), which then finds them in its cache.
  bool streamed = true;
  // Appends a whole record, with a new draw state when it differs from the
  // last one.
  void push_back(const GsPrimitive& record);

  const GsKick& kick(size_t i) const { return kicks_[i]; }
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
  std::vector<GsDrawState> states_;
  std::vector<GsKick, UnwrittenAllocator<GsKick>> kicks_;
};
