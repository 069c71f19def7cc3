#pragma once
// The primitive records of a draw batch. The GS thread writes them and the GS
// workers read them on other cores, into lists whose memory the workers read
// in earlier batches: a plain store must first take each line back from their
// caches, which made the GS thread two to three times slower than the copying
// itself. Records for the workers are written with streaming stores instead,
// which skip that fetch.
#include <memory>
#include <utility>
#include <vector>

#include "gs/gs_primitive.h"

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

using GsRecords = std::vector<GsPrimitive, UnwrittenAllocator<GsPrimitive>>;

// Appends a copy of `record` written with streaming stores. They are ordered
// with no other store: whoever hands the records to another thread calls
// `fenceStreamedRecords` first.
void streamRecord(GsRecords& records, const GsPrimitive& record);
void fenceStreamedRecords();
