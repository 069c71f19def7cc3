#pragma once
// A set of the 512 pages of 8 KiB in GS memory, as eight u64: page p is bit
// p mod 64 of word p / 64. Coherence decides a whole draw with a few of
// these word operations.
#include <array>
#include <bit>

#include "common/types.h"
#include "gs/gs_psm.h"

class PageSet {
public:
  static constexpr u32 kPages = kGsMemoryPages;
  static constexpr u32 kWords = kPages / 64;
  // The form the programs take: 16 u32, page p bit p mod 32 of u32 p / 32.
  static constexpr u32 kProgramWords = kPages / 32;

  constexpr PageSet() = default;

  static constexpr PageSet all() {
    PageSet s;
    s.words_.fill(~u64{0});
    return s;
  }

  constexpr bool test(u32 page) const { return (words_[page / 64 % kWords] >> (page % 64) & 1) != 0; }
  constexpr void set(u32 page) { words_[page / 64 % kWords] |= u64{1} << (page % 64); }
  constexpr void reset(u32 page) { words_[page / 64 % kWords] &= ~(u64{1} << (page % 64)); }

  // Pages first, first + 1, ... count of them, wrapping from 511 to 0.
  constexpr void setRange(u32 first, u32 count) {
    first %= kPages;
    const u32 bit = first % 64;
    if (count - 1 < 64 - bit) {  // 1 to 64 - bit pages: one word
      words_[first / 64] |= (~u64{0} >> (64 - count)) << bit;
      return;
    }
    setLongRange(first, count);
  }

  constexpr bool any() const {
    u64 all = 0;
    for (u64 w : words_) all |= w;
    return all != 0;
  }
  constexpr bool none() const { return !any(); }
  constexpr u32 count() const {
    u32 n = 0;
    for (u64 w : words_) n += static_cast<u32>(std::popcount(w));
    return n;
  }
  constexpr bool intersects(const PageSet& o) const {
    u64 common = 0;
    for (u32 i = 0; i < kWords; ++i) common |= words_[i] & o.words_[i];
    return common != 0;
  }
  constexpr bool contains(const PageSet& o) const { return (o & ~*this).none(); }

  constexpr PageSet& operator|=(const PageSet& o) {
    for (u32 i = 0; i < kWords; ++i) words_[i] |= o.words_[i];
    return *this;
  }
  constexpr PageSet& operator&=(const PageSet& o) {
    for (u32 i = 0; i < kWords; ++i) words_[i] &= o.words_[i];
    return *this;
  }
  // This set without the pages of o.
  constexpr PageSet& remove(const PageSet& o) {
    for (u32 i = 0; i < kWords; ++i) words_[i] &= ~o.words_[i];
    return *this;
  }
  friend constexpr PageSet operator|(PageSet a, const PageSet& b) { return a |= b; }
  friend constexpr PageSet operator&(PageSet a, const PageSet& b) { return a &= b; }
  constexpr PageSet operator~() const {
    PageSet s;
    for (u32 i = 0; i < kWords; ++i) s.words_[i] = ~words_[i];
    return s;
  }
  friend constexpr bool operator==(const PageSet&, const PageSet&) = default;

  // Calls f(page) for every page of the set in ascending order.
  template <typename F>
  constexpr void forEach(F&& f) const {
    for (u32 i = 0; i < kWords; ++i)
      for (u64 w = words_[i]; w != 0; w &= w - 1) f(i * 64 + static_cast<u32>(std::countr_zero(w)));
  }
  // The first page of the set, or kPages when it is empty.
  constexpr u32 first() const {
    for (u32 i = 0; i < kWords; ++i)
      if (words_[i] != 0) return i * 64 + static_cast<u32>(std::countr_zero(words_[i]));
    return kPages;
  }

  constexpr u64 word(u32 i) const { return words_[i]; }
  constexpr std::array<u32, kProgramWords> programWords() const {
    std::array<u32, kProgramWords> out{};
    for (u32 i = 0; i < kWords; ++i) {
      out[2 * i] = static_cast<u32>(words_[i]);
      out[2 * i + 1] = static_cast<u32>(words_[i] >> 32);
    }
    return out;
  }

private:
  constexpr void setLongRange(u32 first, u32 count) {
    if (count >= kPages) {
      *this = all();
      return;
    }
    while (count != 0) {
      const u32 bit = first % 64;
      const u32 n = count < 64 - bit ? count : 64 - bit;
      words_[first / 64] |= (~u64{0} >> (64 - n)) << bit;
      count -= n;
      first = (first + n) % kPages;
    }
  }

  std::array<u64, kWords> words_{};
};
