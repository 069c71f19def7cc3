#pragma once
// A graphics-card renderer that initialises, draws nothing and reads nothing
// back: the base of tests' renderers that note one of its calls.
#include <string>

#include "platform/gs_renderer.h"

namespace testing_support {

struct QuietGsRenderer : UnavailableGsRenderer {
  QuietGsRenderer() : UnavailableGsRenderer({}) {}
  bool init(void*, int scale, std::string&) override {
    scale_ = scale;
    return true;
  }
  int scale() const override { return scale_; }

private:
  int scale_ = kMinScale;
};

}  // namespace testing_support
