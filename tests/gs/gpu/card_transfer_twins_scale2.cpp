// The transfer, palette and picture twins at render scale 2, in a unit of
// their own (see card_twins.h).
#define SCALE 2

#include "gs/gpu/card_twins.h"
#include "support/gpu_twin_runs.h"

void addTransferTwinsAtScale2(testing_support::HostGpuDevice& device) { testing_support::addTransferTwins(device); }
