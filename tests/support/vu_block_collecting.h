#pragma once
// The process's VU block collection as a process started with
// VELMIRE_VU_COLLECT set to `file` (empty: unset) has it, for one test scope;
// unset again at its end.
#include <string>

#include "ee/vu_block_collection.h"

namespace testing_support {

class VuBlockCollecting {
public:
  explicit VuBlockCollecting(const std::string& file) { vuBlockCollection().reset(file); }
  ~VuBlockCollecting() { vuBlockCollection().reset(""); }
  VuBlockCollecting(const VuBlockCollecting&) = delete;
  VuBlockCollecting& operator=(const VuBlockCollecting&) = delete;
};

}  // namespace testing_support
