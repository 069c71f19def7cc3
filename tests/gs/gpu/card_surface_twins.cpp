/*
 * Registers the surface twins at render scale 1 through the shared helper.
 */
#include "gs/gpu/card_twins.h"
#include "support/surface_twins.h"

void addSurfaceTwinsAtScale1(testing_support::HostGpuDevice& device) { testing_support::addSurfaceTwins(device); }
