/*
 * Always yields a renderer that is unavailable and says why.
 */
#include "platform/gs_renderer.h"

namespace platform {

std::unique_ptr<GsRenderer> makeGsRenderer() {
  return std::make_unique<UnavailableGsRenderer>("the graphics-card renderer is not built yet");
}

}  // namespace platform
