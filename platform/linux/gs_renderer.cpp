#include "platform/gs_renderer.h"

namespace platform {

// Direct3D 11 exists only on Windows: drawing stays on the CPU.
std::unique_ptr<GsRenderer> makeGsRenderer() {
  return std::make_unique<UnavailableGsRenderer>("no Direct3D 11 device");
}

}  // namespace platform
