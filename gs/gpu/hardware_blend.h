#pragma once
// The GS blend (A - B) x C >> 7 + D on the graphics card's blender: which
// blends the pixel program computes itself (exact), which the blender weighs
// with the program's second output f = C / 128 (dual-source blending), and
// the blend description of a hardware draw.
#include "gs/gs_primitive.h"
#include "platform/gpu_device.h"

// A 32- or 24-bit frame.
constexpr bool frame32(const GsDrawState& p) { return p.fpsm == kPsmCt32 || p.fpsm == kPsmCt24; }

// A, B and D from Cs and 0 only, C not Ad, D = Cd only with COLCLAMP: the
// program computes (A - B) x C >> 7 (+ D when D is not Cd) to the GS's bit and
// the blender at most adds or subtracts the destination.
bool exactBlend(const GsDrawState& p);

// (Cs or 0 - Cd) x C + Cd with C = Ad or COLCLAMP on: the program weighs the
// source and subtracts what the GS's truncation loses, the blender adds the
// destination weighed by 1 - f.
bool weightedForm(const GsDrawState& p);

// (Cs - 0) x 128 + Cd without COLCLAMP or PABE: on a 16-bit frame the
// blender adds 5-bit counts that wrap as the GS's channels do.
bool countingBlend(const GsDrawState& p);

// A 16-bit frame drawn as counts: the counting blend, or no blend and no texture.
bool countingDraw(const GsDrawState& p);

// (A - B) x f + D as source x factor (op) destination x factor, f being the
// second output's alpha, for A, B and D (the reserved value as 0); false for
// the four rows that would weigh Cs twice. Fills desc's colour and alpha
// factors and operations when given.
bool weightedRow(u32 a, u32 b, u32 d, GpuBlendDesc* desc);

// Whether the blender reproduces the blend to the GS's byte, with the second
// output's alpha as f; fills desc as weightedRow when given. The blender
// rounds where the GS truncates (A - B) x C >> 7: only the weighted form,
// whose program subtracts the loss, and rows with A = B qualify. C = Ad
// (which the blender cannot read) counts as possible without a description:
// such draws read a copy of the destination.
bool weightedBlend(const GsDrawState& p, GpuBlendDesc* desc);

// The blend of a hardware pass drawing p with the given write mask, reading a
// copy of the destination or not.
GpuBlendDesc hardwareBlend(const GsDrawState& p, u32 writeMask, bool destCopy);

// A blend whose colour can go below zero on a frame that stores negatives:
// the floor pass clamps it at 0 afterwards, as COLCLAMP and the GS's 8 bits do.
bool needsFloorPass(const GsDrawState& p, bool colourWrites);

// The floor pass: colour = max(source, destination) with a source of 0.
inline constexpr GpuBlendDesc kFloorBlend{.enable = true,
                                          .colourOp = GpuBlendOp::kMax,
                                          .alphaOp = GpuBlendOp::kMax,
                                          .writeMask = kGpuWriteRed | kGpuWriteGreen | kGpuWriteBlue};
