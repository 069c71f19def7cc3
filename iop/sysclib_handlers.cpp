/*
 * Host versions of the sysclib exports on IOP memory: each handler reads its arguments with
 * hle::arg, works on host pointers or strings read from IOP memory, and returns through
 * hle::result; kSysclib maps export numbers to the handlers.
 */
#include "iop/sysclib_handlers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "iop/hle_call.h"
#include "iop/hle_table.h"

namespace {

using hle::arg;
using hle::result;

// Overlapping ranges copy as if through a buffer, either way round.
void copyMemory(IopKernel& k) {
  const u32 size = arg(k, 2);
  u8* to = k.hostBlock(arg(k, 0), size);
  const u8* from = k.hostBlock(arg(k, 1), size);
  // hostBlock gives null when the range is not one block of IOP memory; then nothing is copied.
  if (size != 0 && to != nullptr && from != nullptr) std::memmove(to, from, size);
  // Returns the destination address, as the C copy functions do.
  result(k, static_cast<s32>(arg(k, 0)));
}

void fillMemory(IopKernel& k) {
  const u32 size = arg(k, 2);
  // Only the low byte of a1 is the fill value.
  if (u8* to = k.hostBlock(arg(k, 0), size); size != 0 && to != nullptr) std::memset(to, static_cast<u8>(arg(k, 1)), size);
  result(k, static_cast<s32>(arg(k, 0)));
}

// Unsigned bytes over the shorter length; then the shorter string is less.
s32 compare(const std::string& a, const std::string& b) {
  // "ab" against "abc": the two common bytes match, so the result is -1; "b" against "a" gives 1.
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return s32{static_cast<u8>(a[i])} - s32{static_cast<u8>(b[i])};
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void compareStrings(IopKernel& k) { result(k, compare(k.readString(arg(k, 0)), k.readString(arg(k, 1)))); }

void compareBounded(IopKernel& k) {
  const size_t bound = arg(k, 2);
  // Both strings are cut to the bound first; a bound of 0 compares two empty strings and gives 0.
  result(k, compare(k.readString(arg(k, 0)).substr(0, bound), k.readString(arg(k, 1)).substr(0, bound)));
}

// Byte by byte, as IOP code would store them.
void copyString(IopKernel& k) {
  const u32 to = arg(k, 0);
  const std::string text = k.readString(arg(k, 1));
  // Writes the text and then its terminating zero (size + 1 bytes), stopping as soon as a write
  // sets k.error.
  for (u32 i = 0; i <= text.size() && k.error.empty(); ++i) k.write8(to + i, i < text.size() ? static_cast<u8>(text[i]) : 0);
  result(k, static_cast<s32>(to));
}

void stringLength(IopKernel& k) { result(k, static_cast<s32>(k.readString(arg(k, 0)).size())); }

// Exports 12 and 13 both go to copyMemory.
constexpr hle::Row kSysclib[] = {{12, copyMemory},     {13, copyMemory},   {14, fillMemory},    {23, copyString},
                                 {27, stringLength},   {22, compareStrings}, {29, compareBounded}};

}  // namespace

void addSysclibHandlers(IopKernel& iop) { hle::addRows(iop, "sysclib", kSysclib); }
