// A recompiled-code library in the tool's generated form, written by hand so
// that every kind of call into the program appears: exits, a loop's tick and
// idle checks, an instruction left to the interpreter, loads and stores in
// RAM, a hardware register's slow path and the notes of a call and a return. The tests load it and run its
// function; the Windows build links it against the program's import library.
//
// The EE code it stands for, at 0x00400000 ($4 passes, $5 a factor, $29 a
// RAM address; the multiply stands for a word left to the interpreter):
//   lui   $2, 0x1000
//   lw    $3, 0xF010($2)      the INTC mask
// loop:
//   mult  $6, $5, $4
//   addiu $4, $4, -1
//   bne   $4, $0, loop
//   nop
//   sw    $6, 0($29)
//   jal   0x00400100
//   nop
// and at 0x00400100:
//   jr    $31
//   nop
#include <iterator>
#include <vector>

#include "recomp/runtime.h"

namespace {

uint32_t f_00400000(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  uint32_t loop_ = 0;  // the back edge whose idle check came last, its loop alone since
  switch (entry) {
    case 0x00400000u: goto L_00400000;
    case 0x00400008u: goto L_00400008;
    default: RC_EXIT(entry);
  }
L_00400000:
  ++n; RC_R(2) = rc::sx32(0x10000000u);
  ++n; RC_R(3) = rc::sx32(m.read<uint32_t>((RC_W(2) + 0x0000F010u)));
L_00400008:
  ++n; rc::interp(c, 0x00A43018u, 0x00400008u);
  ++n; RC_R(4) = rc::sx32(RC_W(4) + 0xFFFFFFFFu);
  { ++n; const bool t_ = RC_R(4) != RC_R(0); ++n; if (t_) { if (rc::due(c, n) || rc::idleLoop<0x80000050u>(c, n, loop_, 0x00400010u, 12)) RC_EXIT(0x00400008u); goto L_00400008; } }
  loop_ = 0;
  ++n; m.write<uint32_t>((RC_W(29) + 0x00000000u), RC_W(6));
  { ++n; RC_R(31) = rc::sx32(0x00400024u); rc::call(c, 0x00400100u, 0x00400024u); ++n;  RC_EXIT(0x00400100u); }
  RC_EXIT(0x00400024u);
}

uint32_t f_00400100(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  switch (entry) {
    case 0x00400100u: goto L_00400100;
    default: RC_EXIT(entry);
  }
L_00400100:
  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n;  RC_EXIT(t_); }
  RC_EXIT(0x00400108u);
}

const rc::Entry kEntries[] = {
    {0x00400000u, f_00400000},
    {0x00400008u, f_00400000},
    {0x00400100u, f_00400100},
};

}  // namespace

RC_EXPORT_STAMP

extern "C" __declspec(dllexport) void velmireRecompiled(std::vector<rc::Entry>& out) {
  out.insert(out.end(), std::begin(kEntries), std::end(kEntries));
}
