#pragma once
// Twins of the renderer's programs at scale 1 (and 2), each set registered from a
// unit of its own: the texts of different programs share names, so a unit
// that runs the pixel program's twin takes the others from here.
#include "support/host_gpu_device.h"

// The upload, local-copy, palette and picture-from-memory programs.
void addTransferTwinsAtScale1(testing_support::HostGpuDevice& device);  // card_transfer_twins.cpp
// The same at render scale 2.
void addTransferTwinsAtScale2(testing_support::HostGpuDevice& device);  // card_transfer_twins_scale2.cpp
// The write-back, surface-load and depth-load programs.
void addSurfaceTwinsAtScale1(testing_support::HostGpuDevice& device);  // card_surface_twins.cpp
// The hardware path's pixel programs, with the rasteriser, depth test and
// blender of the graphics card around them.
void addHardwareTwinsAtScale1(testing_support::HostGpuDevice& device);  // card_hardware_twins.cpp
// The texture decoder.
void addDecoderTwinAtScale1(testing_support::HostGpuDevice& device);  // card_decoder_twins.cpp
