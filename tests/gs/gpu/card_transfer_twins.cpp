/*
 * Registers the transfer twins at render scale 1 through the shared helper.
 */
#include "gs/gpu/card_twins.h"
#include "support/gpu_twin_runs.h"

void addTransferTwinsAtScale1(testing_support::HostGpuDevice& device) { testing_support::addTransferTwins(device); }
