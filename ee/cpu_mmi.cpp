// MMI (op 28): the multimedia group. By funct: the second multiply/divide
// pipeline (HI/LO lane 1), MADD, PLZCW, the constant lane shifts, PMFHL and
// PMTHL (which select their form by sa) and the four sub-groups MMI0-MMI3
// (which select by sa). The lane operations themselves are the mmi::
// functions that generated code calls too.
#include "ee/cpu_ops.h"
#include "ee/r5900_mmi.h"
#include "ee/r5900_mmi_hilo.h"
#include "ee/r5900_mmi_shuffle.h"

namespace r5900 {
namespace {

// Both operand readers load the full 128 bits of a register, and setRd writes all 128 bits of rd,
// so every handler built on them replaces the whole quadword. Handlers that go through gpr
// instead, such as plzcw and mfhi1, touch only the low 64 bits.
__m128i rs(const Cpu& c, Instruction i) { return mmi::load(c.s.gpr[i.rs()]); }
__m128i rt(const Cpu& c, Instruction i) { return mmi::load(c.s.gpr[i.rt()]); }
void setRd(Cpu& c, Instruction i, __m128i v) { mmi::store(c.s.gpr[i.rd()], v); }

// Handler shapes, each over the mmi:: function that does the work.
using Binary = __m128i (*)(__m128i rs, __m128i rt);  // rd = f(rs, rt)
using Unary = __m128i (*)(__m128i rt);               // rd = f(rt)
using Shift = __m128i (*)(__m128i rt, u32 sa);       // rd = f(rt, sa field)
using Multiply = __m128i (*)(CpuState&, __m128i rs, __m128i rt);  // HI, LO and rd
using FromHiLo = __m128i (*)(const CpuState&);                    // rd from HI and LO
using ToHiLo = void (*)(CpuState&, __m128i rs);                   // HI and LO from rs

// Each wrapper turns an mmi:: function, given as a template argument, into a handler with the
// tables' (Cpu&, Instruction, u32) shape. Every instantiation is its own function, and the
// trailing pc argument is ignored.
template <Binary kOp>
void binary(Cpu& c, Instruction i, u32) { setRd(c, i, kOp(rs(c, i), rt(c, i))); }
template <Unary kOp>
void unary(Cpu& c, Instruction i, u32) { setRd(c, i, kOp(rt(c, i))); }
template <Shift kOp>
void shift(Cpu& c, Instruction i, u32) { setRd(c, i, kOp(rt(c, i), i.sa())); }
template <Multiply kOp>
void multiply(Cpu& c, Instruction i, u32) { setRd(c, i, kOp(c.s, rs(c, i), rt(c, i))); }
template <FromHiLo kOp>
void fromHiLo(Cpu& c, Instruction i, u32) { setRd(c, i, kOp(c.s)); }
template <ToHiLo kOp>
void toHiLo(Cpu& c, Instruction i, u32) { kOp(c.s, rs(c, i)); }

// QFSRV needs the whole CpuState besides rs and rt. No shape above carries both, so it has a
// handler of its own. REGIMM's MTSAB and MTSAH are what set c.s.sa for it.
void qfsrv(Cpu& c, Instruction i, u32) { setRd(c, i, mmi::qfsrv(c.s, rs(c, i), rt(c, i))); }
// PLZCW reads and writes only the low doubleword, through gpr, so bits 64-127 of rd keep their old
// value.
void plzcw(Cpu& c, Instruction i, u32) { gpr(c, i.rd()) = mmi::plzcw(gpr(c, i.rs())); }

// MULT, DIV and MADD use lane 0 of HI and LO, the second pipeline lane 1.
constexpr int kLane0 = 0;
// kLane1 indexes the second doubleword of HI and LO (hi.ud[1], lo.ud[1]), which MULT1, DIV1, MADD1
// and MFHI1/MTHI1 use.
constexpr int kLane1 = 1;
// The lane, signedness and accumulate flag are fixed per table row, and all the work is in
// Cpu::mult. rd is passed as well, so the product can also reach a general register. MADD and
// MADDU are lane 0 with kAccumulate set; MULT1 is lane 1 without it.
template <int kLane, bool kSigned, bool kAccumulate>
void mult(Cpu& c, Instruction i, u32) { c.mult(kLane, i.rs(), i.rt(), i.rd(), kSigned, kAccumulate); }
// DIV1 and DIVU1 have no rd operand; Cpu::div writes only lane 1 of HI and LO.
template <bool kSigned>
void div1(Cpu& c, Instruction i, u32) { c.div(kLane1, i.rs(), i.rt(), kSigned); }
// These move between the upper doubleword of HI or LO and the low 64 bits of a general register.
// On the MF forms, bits 64-127 of rd are left as they were.
void mfhi1(Cpu& c, Instruction i, u32) { gpr(c, i.rd()) = c.s.hi.ud[kLane1]; }
void mflo1(Cpu& c, Instruction i, u32) { gpr(c, i.rd()) = c.s.lo.ud[kLane1]; }
void mthi1(Cpu& c, Instruction i, u32) { c.s.hi.ud[kLane1] = gpr(c, i.rs()); }
void mtlo1(Cpu& c, Instruction i, u32) { c.s.lo.ud[kLane1] = gpr(c, i.rs()); }

// PMFHL and PMTHL: the forms not carried out here (SLW, LH, SH and the
// undefined values of sa) stop the run under these names.
constexpr char kPmfhlName[] = "PMFHL variant";
// PMFHL picks its form by the sa field. Only the LW and UW encodings have rows here.
constexpr OpRow kPmfhlRows[] = {
    {hilo::kLw, fromHiLo<mmi::pmfhlLw>, "PMFHL.LW"},
    {hilo::kUw, fromHiLo<mmi::pmfhlUw>, "PMFHL.UW"},
};
constexpr char kPmthlName[] = "PMTHL variant";
// PMTHL has a single row, the LW form, keyed by sa like PMFHL.
constexpr OpRow kPmthlRows[] = {
    {hilo::kLw, toHiLo<mmi::pmthlLw>, "PMTHL.LW"},
};

// Rows are keyed by funct. The groupRow entries hand the instruction on to a sub-group that
// decodes sa, which is how MMI0-MMI3, PMFHL and PMTHL reach their own tables.
constexpr char kName[] = "MMI";
constexpr OpRow kRows[] = {
    {mmiop::kMadd, mult<kLane0, true, true>, "MADD"},
    {mmiop::kMaddu, mult<kLane0, false, true>, "MADDU"},
    {mmiop::kPlzcw, plzcw, "PLZCW"},
    groupRow<kMmi0Group>(mmiop::kMmi0, "MMI0"),
    groupRow<kMmi2Group>(mmiop::kMmi2, "MMI2"),
    {mmiop::kMfhi1, mfhi1, "MFHI1"},
    {mmiop::kMthi1, mthi1, "MTHI1"},
    {mmiop::kMflo1, mflo1, "MFLO1"},
    {mmiop::kMtlo1, mtlo1, "MTLO1"},
    {mmiop::kMult1, mult<kLane1, true, false>, "MULT1"},
    {mmiop::kMultu1, mult<kLane1, false, false>, "MULTU1"},
    {mmiop::kDiv1, div1<true>, "DIV1"},
    {mmiop::kDivu1, div1<false>, "DIVU1"},
    {mmiop::kMadd1, mult<kLane1, true, true>, "MADD1"},
    {mmiop::kMaddu1, mult<kLane1, false, true>, "MADDU1"},
    groupRow<kMmi1Group>(mmiop::kMmi1, "MMI1"),
    groupRow<kMmi3Group>(mmiop::kMmi3, "MMI3"),
    groupRow<kPmfhlGroup>(mmiop::kPmfhl, "PMFHL"),
    groupRow<kPmthlGroup>(mmiop::kPmthl, "PMTHL"),
    {mmiop::kPsllh, shift<mmi::psllh>, "PSLLH"},
    {mmiop::kPsrlh, shift<mmi::psrlh>, "PSRLH"},
    {mmiop::kPsrah, shift<mmi::psrah>, "PSRAH"},
    {mmiop::kPsllw, shift<mmi::psllw>, "PSLLW"},
    {mmiop::kPsrlw, shift<mmi::psrlw>, "PSRLW"},
    {mmiop::kPsraw, shift<mmi::psraw>, "PSRAW"},
};

// MMI0 rows are keyed by the 5-bit sa field (see kMmi0Group).
constexpr char kMmi0Name[] = "MMI0";
constexpr OpRow kMmi0Rows[] = {
    {mmi0::kPaddw, binary<mmi::paddw>, "PADDW"},
    {mmi0::kPsubw, binary<mmi::psubw>, "PSUBW"},
    {mmi0::kPcgtw, binary<mmi::pcgtw>, "PCGTW"},
    {mmi0::kPmaxw, binary<mmi::pmaxw>, "PMAXW"},
    {mmi0::kPaddh, binary<mmi::paddh>, "PADDH"},
    {mmi0::kPsubh, binary<mmi::psubh>, "PSUBH"},
    {mmi0::kPcgth, binary<mmi::pcgth>, "PCGTH"},
    {mmi0::kPmaxh, binary<mmi::pmaxh>, "PMAXH"},
    {mmi0::kPaddb, binary<mmi::paddb>, "PADDB"},
    {mmi0::kPsubb, binary<mmi::psubb>, "PSUBB"},
    {mmi0::kPcgtb, binary<mmi::pcgtb>, "PCGTB"},
    {mmi0::kPaddsw, binary<mmi::paddsw>, "PADDSW"},
    {mmi0::kPsubsw, binary<mmi::psubsw>, "PSUBSW"},
    {mmi0::kPextlw, binary<mmi::pextlw>, "PEXTLW"},
    {mmi0::kPpacw, binary<mmi::ppacw>, "PPACW"},
    {mmi0::kPaddsh, binary<mmi::paddsh>, "PADDSH"},
    {mmi0::kPsubsh, binary<mmi::psubsh>, "PSUBSH"},
    {mmi0::kPextlh, binary<mmi::pextlh>, "PEXTLH"},
    {mmi0::kPpach, binary<mmi::ppach>, "PPACH"},
    {mmi0::kPaddsb, binary<mmi::paddsb>, "PADDSB"},
    {mmi0::kPsubsb, binary<mmi::psubsb>, "PSUBSB"},
    {mmi0::kPextlb, binary<mmi::pextlb>, "PEXTLB"},
    {mmi0::kPpacb, binary<mmi::ppacb>, "PPACB"},
};

constexpr char kMmi1Name[] = "MMI1";
// PABSW and PABSH read only rt, which is why they use unary. The rest of MMI1 combines rs and rt.
constexpr OpRow kMmi1Rows[] = {
    {mmi1::kPabsw, unary<mmi::pabsw>, "PABSW"},
    {mmi1::kPceqw, binary<mmi::pceqw>, "PCEQW"},
    {mmi1::kPminw, binary<mmi::pminw>, "PMINW"},
    {mmi1::kPabsh, unary<mmi::pabsh>, "PABSH"},
    {mmi1::kPceqh, binary<mmi::pceqh>, "PCEQH"},
    {mmi1::kPminh, binary<mmi::pminh>, "PMINH"},
    {mmi1::kPceqb, binary<mmi::pceqb>, "PCEQB"},
    {mmi1::kPadduw, binary<mmi::padduw>, "PADDUW"},
    {mmi1::kPsubuw, binary<mmi::psubuw>, "PSUBUW"},
    {mmi1::kPextuw, binary<mmi::pextuw>, "PEXTUW"},
    {mmi1::kPadduh, binary<mmi::padduh>, "PADDUH"},
    {mmi1::kPsubuh, binary<mmi::psubuh>, "PSUBUH"},
    {mmi1::kPextuh, binary<mmi::pextuh>, "PEXTUH"},
    {mmi1::kPaddub, binary<mmi::paddub>, "PADDUB"},
    {mmi1::kPsubub, binary<mmi::psubub>, "PSUBUB"},
    {mmi1::kPextub, binary<mmi::pextub>, "PEXTUB"},
    {mmi1::kQfsrv, qfsrv, "QFSRV"},
};

constexpr char kMmi2Name[] = "MMI2";
// PMFHI and PMFLO fill rd from HI or LO alone. PMULTW and PMULTH write HI, LO and rd together,
// which is why they use the multiply shape.
constexpr OpRow kMmi2Rows[] = {
    {mmi2::kPsllvw, binary<mmi::psllvw>, "PSLLVW"},
    {mmi2::kPsrlvw, binary<mmi::psrlvw>, "PSRLVW"},
    {mmi2::kPmfhi, fromHiLo<mmi::pmfhi>, "PMFHI"},
    {mmi2::kPmflo, fromHiLo<mmi::pmflo>, "PMFLO"},
    {mmi2::kPinth, binary<mmi::pinth>, "PINTH"},
    {mmi2::kPmultw, multiply<mmi::pmultw>, "PMULTW"},
    {mmi2::kPcpyld, binary<mmi::pcpyld>, "PCPYLD"},
    {mmi2::kPand, binary<mmi::pand>, "PAND"},
    {mmi2::kPxor, binary<mmi::pxor>, "PXOR"},
    {mmi2::kPexeh, unary<mmi::pexeh>, "PEXEH"},
    {mmi2::kPrevh, unary<mmi::prevh>, "PREVH"},
    {mmi2::kPmulth, multiply<mmi::pmulth>, "PMULTH"},
    {mmi2::kPexew, unary<mmi::pexew>, "PEXEW"},
    {mmi2::kProt3w, unary<mmi::prot3w>, "PROT3W"},
};

constexpr char kMmi3Name[] = "MMI3";
// PMTHI and PMTLO read only rs and write nothing to rd.
constexpr OpRow kMmi3Rows[] = {
    {mmi3::kPsravw, binary<mmi::psravw>, "PSRAVW"},
    {mmi3::kPmthi, toHiLo<mmi::pmthi>, "PMTHI"},
    {mmi3::kPmtlo, toHiLo<mmi::pmtlo>, "PMTLO"},
    {mmi3::kPinteh, binary<mmi::pinteh>, "PINTEH"},
    {mmi3::kPmultuw, multiply<mmi::pmultuw>, "PMULTUW"},
    {mmi3::kPcpyud, binary<mmi::pcpyud>, "PCPYUD"},
    {mmi3::kPor, binary<mmi::por>, "POR"},
    {mmi3::kPnor, binary<mmi::pnor>, "PNOR"},
    {mmi3::kPexch, unary<mmi::pexch>, "PEXCH"},
    {mmi3::kPcpyh, unary<mmi::pcpyh>, "PCPYH"},
    {mmi3::kPexcw, unary<mmi::pexcw>, "PEXCW"},
};

}  // namespace

// The encodings left out stop the run under their group's name. Among them
// are the multiply-add and divide forms of MMI2/MMI3 (PMADDW, PMSUBW, PDIVW,
// PMADDH, PHMADH, PMSUBH, PHMSBH, PDIVBW, PMADDUW, PDIVUW), PADSBH and the
// 5-bit pixel conversions PEXT5 and PPAC5.
constexpr OpGroup kMmiGroup = makeGroup<kName, kRows>(
    Field::kFunct, 64,
    {2, 3, 5, 6, 7, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31, 34, 35, 36, 37, 38, 39,
     42, 43, 44, 45, 46, 47, 50, 51, 53, 56, 57, 58, 59, 61},
    true);
// Sa is 5 bits, so each sub-group has 32 slots. In these lists, named constants mark the left-out
// instructions listed above, and bare numbers mark the other empty slots.
constexpr OpGroup kMmi0Group =
    makeGroup<kMmi0Name, kMmi0Rows>(Field::kSa, 32, {11, 12, 13, 14, 15, 28, 29, mmi0::kPext5, mmi0::kPpac5}, true);
constexpr OpGroup kMmi1Group = makeGroup<kMmi1Name, kMmi1Rows>(
    Field::kSa, 32, {0, mmi1::kPadsbh, 8, 9, 11, 12, 13, 14, 15, 19, 23, 28, 29, 30, 31}, true);
constexpr OpGroup kMmi2Group = makeGroup<kMmi2Name, kMmi2Rows>(
    Field::kSa, 32,
    {mmi2::kPmaddw, 1, mmi2::kPmsubw, 5, 6, 7, 11, mmi2::kPdivw, 15, mmi2::kPmaddh, mmi2::kPhmadh, mmi2::kPmsubh,
     mmi2::kPhmsbh, 22, 23, 24, 25, mmi2::kPdivbw},
    true);
constexpr OpGroup kMmi3Group = makeGroup<kMmi3Name, kMmi3Rows>(
    Field::kSa, 32,
    {mmi3::kPmadduw, 1, 2, 4, 5, 6, 7, 11, mmi3::kPdivuw, 15, 16, 17, 20, 21, 22, 23, 24, 25, 28, 29, 31}, true);
// These two groups pass no list of left-out values and no trailing flag, unlike the other groups.
constexpr OpGroup kPmfhlGroup = makeGroup<kPmfhlName, kPmfhlRows>(Field::kSa, 32);
constexpr OpGroup kPmthlGroup = makeGroup<kPmthlName, kPmthlRows>(Field::kSa, 32);

}  // namespace r5900

// Each entry point wraps the raw word in an Instruction and dispatches through a group's table.
// mmi0 to mmi3 enter a sub-group directly, without first passing through the funct table of
// kMmiGroup.
void Cpu::mmi(u32 insn, u32 pc) { r5900::dispatch<r5900::kMmiGroup>(*this, r5900::Instruction{insn}, pc); }
void Cpu::mmi0(u32 insn, u32 pc) { r5900::dispatch<r5900::kMmi0Group>(*this, r5900::Instruction{insn}, pc); }
void Cpu::mmi1(u32 insn, u32 pc) { r5900::dispatch<r5900::kMmi1Group>(*this, r5900::Instruction{insn}, pc); }
void Cpu::mmi2(u32 insn, u32 pc) { r5900::dispatch<r5900::kMmi2Group>(*this, r5900::Instruction{insn}, pc); }
void Cpu::mmi3(u32 insn, u32 pc) { r5900::dispatch<r5900::kMmi3Group>(*this, r5900::Instruction{insn}, pc); }
