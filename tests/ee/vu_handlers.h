/*
 * Builds name-to-pointer maps of the VU handlers, so tests can compare the handler pointer that
 * decoding picks with the name generated code calls it by. Each VU_NAMED entry uses the stringized
 * tokens of its argument as the key and the address of those same tokens as the value, so a key
 * and its pointer cannot refer to different functions. Each map is a function-local static, built
 * on the first call and returned by const reference. upperMacHandlers keys the MAC-returning
 * upperArithMac instances with the VU_ARITH_NAME spelling, which is the same text upperHandlers
 * uses for each upperArith instance, so a name from one map finds its twin in the other.
 */
#pragma once
// Every VU handler by the name generated code calls it with: each entry takes
// the handler's address and stringizes the same expression, so a decoded
// name that maps to the decoded pointer names the function it calls.
#include <map>
#include <string>

#include "ee/vu_ops.h"

namespace vu_test {

// The name of an upper arithmetic instance, as generated code writes it.
#define VU_ARITH_NAME(op, source, acc) "VuMicro::upperArith<vuops::" #op ", vuops::" #source ", " #acc ">"

// Variadic so the commas inside a template argument list do not split the macro argument.
// Stringizing collapses the whitespace between tokens to one space, so entries must keep the ", "
// spacing and unspaced angle brackets that VU_ARITH_NAME writes, or their keys will not match.
#define VU_NAMED(...) {#__VA_ARGS__, &__VA_ARGS__}

// Keys sort as strings, so iteration runs alphabetically rather than in listing order. The
// std::map initializer-list constructor keeps the first of equal keys, so a repeated entry is
// dropped without error. The accumulator instances (last argument true) include no kMax or kMin.
inline const std::map<std::string, VuMicro::UpperHandler>& upperHandlers() {
  // Initialized once on the first call, with thread-safe static initialization; the returned
  // reference stays valid for the rest of the program.
  static const std::map<std::string, VuMicro::UpperHandler> handlers = {
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMax, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMin, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kBc, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kQ, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMax, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMin, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kQ, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kQ, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kQ, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kQ, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kI, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMax, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kMin, vuops::kFt, false>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kBc, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kBc, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kBc, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kBc, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kBc, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kQ, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kI, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kQ, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kQ, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kI, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kI, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kQ, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kQ, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kI, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kI, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kAdd, vuops::kFt, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMadd, vuops::kFt, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMul, vuops::kFt, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kSub, vuops::kFt, true>),
      VU_NAMED(VuMicro::upperArith<vuops::kMsub, vuops::kFt, true>),
      VU_NAMED(VuMicro::upperItof<0>),
      VU_NAMED(VuMicro::upperItof<4>),
      VU_NAMED(VuMicro::upperItof<12>),
      VU_NAMED(VuMicro::upperItof<15>),
      VU_NAMED(VuMicro::upperFtoi<0>),
      VU_NAMED(VuMicro::upperFtoi<4>),
      VU_NAMED(VuMicro::upperFtoi<12>),
      VU_NAMED(VuMicro::upperFtoi<15>),
      VU_NAMED(VuMicro::upperAbs),
      VU_NAMED(VuMicro::upperClip),
      VU_NAMED(VuMicro::upperNop),
      VU_NAMED(VuMicro::upperGeneric),
  };
  return handlers;
}

// Same scheme for lower handlers. None of them is a template, so each key is just the qualified
// function name, for example "VuMicro::lowerDiv".
inline const std::map<std::string, VuMicro::LowerHandler>& lowerHandlers() {
  // Generic handlers sit in these maps like any other, so a decode that reports
  // "VuMicro::upperGeneric" as its upper name resolves to that pointer.
  static const std::map<std::string, VuMicro::LowerHandler> handlers = {
      VU_NAMED(VuMicro::lowerLq),      VU_NAMED(VuMicro::lowerSq),      VU_NAMED(VuMicro::lowerLqi),
      VU_NAMED(VuMicro::lowerSqi),     VU_NAMED(VuMicro::lowerIaddiu),  VU_NAMED(VuMicro::lowerIsubiu),
      VU_NAMED(VuMicro::lowerIadd),    VU_NAMED(VuMicro::lowerIaddi),   VU_NAMED(VuMicro::lowerMove),
      VU_NAMED(VuMicro::lowerMfir),    VU_NAMED(VuMicro::lowerMtir),    VU_NAMED(VuMicro::lowerInteger),
      VU_NAMED(VuMicro::lowerBranch),  VU_NAMED(VuMicro::lowerDiv),     VU_NAMED(VuMicro::lowerXgkick),
      VU_NAMED(VuMicro::lowerNop),     VU_NAMED(VuMicro::lowerGeneric),
  };
  return handlers;
}

// The MAC-returning twin of each upper arithmetic instance, by the name of
// the instance it mirrors.
using UpperMacHandler = uint32_t (*)(VuMicro&, const VuMicro::Pair&);
// Builds the key with VU_ARITH_NAME and the pointer from the same three arguments, prefixing op
// and source with vuops:: in both. VU_ARITH_NAME is not undefined below, so it stays available to
// files that include this header.
#define VU_MAC_NAMED(op, source, acc) \
  {VU_ARITH_NAME(op, source, acc), &VuMicro::upperArithMac<vuops::op, vuops::source, acc>}

// Lists the same op, source and acc combinations as the upperArith entries of upperHandlers, in
// the same order; a combination added to only one map has no counterpart in the other.
inline const std::map<std::string, UpperMacHandler>& upperMacHandlers() {
  static const std::map<std::string, UpperMacHandler> handlers = {
      VU_MAC_NAMED(kAdd, kBc, false),  VU_MAC_NAMED(kSub, kBc, false),  VU_MAC_NAMED(kMadd, kBc, false),
      VU_MAC_NAMED(kMsub, kBc, false), VU_MAC_NAMED(kMax, kBc, false),  VU_MAC_NAMED(kMin, kBc, false),
      VU_MAC_NAMED(kMul, kBc, false),  VU_MAC_NAMED(kMul, kQ, false),   VU_MAC_NAMED(kMax, kI, false),
      VU_MAC_NAMED(kMul, kI, false),   VU_MAC_NAMED(kMin, kI, false),   VU_MAC_NAMED(kAdd, kQ, false),
      VU_MAC_NAMED(kMadd, kQ, false),  VU_MAC_NAMED(kAdd, kI, false),   VU_MAC_NAMED(kMadd, kI, false),
      VU_MAC_NAMED(kSub, kQ, false),   VU_MAC_NAMED(kMsub, kQ, false),  VU_MAC_NAMED(kSub, kI, false),
      VU_MAC_NAMED(kMsub, kI, false),  VU_MAC_NAMED(kAdd, kFt, false),  VU_MAC_NAMED(kMadd, kFt, false),
      VU_MAC_NAMED(kMul, kFt, false),  VU_MAC_NAMED(kMax, kFt, false),  VU_MAC_NAMED(kSub, kFt, false),
      VU_MAC_NAMED(kMsub, kFt, false), VU_MAC_NAMED(kMin, kFt, false),  VU_MAC_NAMED(kAdd, kBc, true),
      VU_MAC_NAMED(kSub, kBc, true),   VU_MAC_NAMED(kMadd, kBc, true),  VU_MAC_NAMED(kMsub, kBc, true),
      VU_MAC_NAMED(kMul, kBc, true),   VU_MAC_NAMED(kMul, kQ, true),    VU_MAC_NAMED(kMul, kI, true),
      VU_MAC_NAMED(kAdd, kQ, true),    VU_MAC_NAMED(kMadd, kQ, true),   VU_MAC_NAMED(kAdd, kI, true),
      VU_MAC_NAMED(kMadd, kI, true),   VU_MAC_NAMED(kSub, kQ, true),    VU_MAC_NAMED(kMsub, kQ, true),
      VU_MAC_NAMED(kSub, kI, true),    VU_MAC_NAMED(kMsub, kI, true),   VU_MAC_NAMED(kAdd, kFt, true),
      VU_MAC_NAMED(kMadd, kFt, true),  VU_MAC_NAMED(kMul, kFt, true),   VU_MAC_NAMED(kSub, kFt, true),
      VU_MAC_NAMED(kMsub, kFt, true),
  };
  return handlers;
}

#undef VU_MAC_NAMED
#undef VU_NAMED

}  // namespace vu_test
