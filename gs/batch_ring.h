#pragma once
// The batches handed to a work thread, first in first out, kept in a ring
// that only grows: once it has held as many batches as a stream keeps in
// flight, handing over and taking out allocate nothing (a deque frees and
// allocates its blocks as its contents move along).
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/types.h"

class BatchRing {
public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

  void push(std::vector<u8>&& batch) {
    if (count_ == slots_.size()) grow();
    slots_[(head_ + count_) % slots_.size()] = std::move(batch);
    ++count_;
  }

  // The oldest batch; the ring must not be empty.
  std::vector<u8> pop() {
    std::vector<u8> batch = std::move(slots_[head_]);
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return batch;
  }

private:
  static constexpr size_t kFirstSlots = 16;

  // Twice the slots, the batches in order from the first.
  void grow() {
    std::vector<std::vector<u8>> bigger(std::max(kFirstSlots, slots_.size() * 2));
    for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<std::vector<u8>> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};
