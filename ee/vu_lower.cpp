// The lower (integer, memory, branch, divider and elementary-function) half
// of a VU pair: the fast handlers, which take the fields the decoder
// prepared, and the evaluator of any lower word behind lowerGeneric.
#include "common/format.h"
#include "ee/vu.h"
#include "ee/vu_lower.h"
#include "ee/vu_lower_ops.h"

namespace {

using vu::LowerWord;
using vulower::DataMemory;
using vulower::setVi;
using vulower::signedVi;
namespace op = vu::lowerop;
namespace special = vu::lowerspecial;

DataMemory dataOf(const VuMicro& m) { return {m.data_, m.dataSize_ / vulower::kQuadword}; }

// The MAC flags hold 8 bits and the integer registers 16; FMOR compares the
// 16-bit or against all ones.
constexpr uint32_t kClipMask = 0xFFFFFF;  // the clipping flag keeps four judgements of six bits
constexpr uint32_t kClipRecent = 0xFFF;   // FCGET: the last two judgements
constexpr uint32_t kStatusMask = 0xFFF;
constexpr uint32_t kStatusSticky = 0xFC0;  // FSSET writes only the sticky bits 6-11
constexpr uint32_t kStatusCurrent = 0x3F;

// ILW, ISW, the clipping, status and MAC flag operations, FCGET and the
// three-register ISUB, IAND, IOR (and IADD). Returns false for other words.
bool integerOperation(VuMicro& m, LowerWord w) {
  uint32_t* vi = m.r_.vi;
  const uint32_t is = vi[w.is()];
  const uint32_t it = vi[w.it()];
  switch (w.opcode()) {
    case op::kIlw:
      setVi(vi, w.it(), dataOf(m).load(is + static_cast<uint32_t>(w.simm11())).uw[vulower::firstDestLane(w.dest())]);
      return true;
    case op::kIsw:
      dataOf(m).store(is + static_cast<uint32_t>(w.simm11()), vulower::splat(it & vulower::kViMask), w.dest());
      return true;
    case op::kFceq: vi[vu::kViClipResult] = (vi[vu::kViClip] & kClipMask) == w.imm24(); return true;
    case op::kFcset: vi[vu::kViClip] = w.imm24(); return true;
    case op::kFcand: vi[vu::kViClipResult] = (w.imm24() & vi[vu::kViClip]) != 0; return true;
    case op::kFcor: vi[vu::kViClipResult] = ((w.imm24() | vi[vu::kViClip]) & kClipMask) == kClipMask; return true;
    case op::kFseq: setVi(vi, w.it(), (vi[vu::kViStatus] & kStatusMask) == w.imm12()); return true;
    case op::kFsset:
      vi[vu::kViStatus] = (vi[vu::kViStatus] & kStatusCurrent) | (w.imm12() & kStatusSticky);
      return true;
    case op::kFsand: setVi(vi, w.it(), w.imm12() & vi[vu::kViStatus]); return true;
    case op::kFsor: setVi(vi, w.it(), (w.imm12() | (vi[vu::kViStatus] & kStatusMask)) == kStatusMask); return true;
    case op::kFmeq: setVi(vi, w.it(), ((vi[vu::kViMac] ^ is) & vulower::kViMask) == 0); return true;
    case op::kFmand: setVi(vi, w.it(), is & vi[vu::kViMac]); return true;
    case op::kFmor: setVi(vi, w.it(), ((is | vi[vu::kViMac]) & vulower::kViMask) == vulower::kViMask); return true;
    case op::kFcget: setVi(vi, w.it(), vi[vu::kViClip] & kClipRecent); return true;
    case op::kGroup:
      switch (w.funct()) {
        case vu::lowerfunct::kIadd: setVi(vi, w.id(), is + it); return true;
        case vu::lowerfunct::kIsub: setVi(vi, w.id(), is - it); return true;
        case vu::lowerfunct::kIaddi: setVi(vi, w.it(), is + static_cast<uint32_t>(w.simm5())); return true;
        case vu::lowerfunct::kIand: setVi(vi, w.id(), is & it); return true;
        case vu::lowerfunct::kIor: setVi(vi, w.id(), is | it); return true;
      }
      return false;
  }
  return false;
}

// The address of the pair after a branch's delay slot, in pairs.
uint32_t linkValue(uint32_t pc) { return (pc + 16) / 8; }

// The branches: a taken one leaves its target pending for after the delay
// slot. Returns false for other words.
bool branchOperation(VuMicro& m, LowerWord w, uint32_t pc) {
  uint32_t* vi = m.r_.vi;
  const int32_t is = signedVi(vi[w.is()]);
  const int32_t it = signedVi(vi[w.it()]);
  bool taken;
  switch (w.opcode()) {
    case op::kB: taken = true; break;
    case op::kBal:
      setVi(vi, w.it(), linkValue(pc));
      taken = true;
      break;
    case op::kJr:
    case op::kJalr: {
      const uint32_t target = (vi[w.is()] & vulower::kViMask) * 8;  // read before the link may replace it
      if (w.opcode() == op::kJalr) setVi(vi, w.it(), linkValue(pc));
      m.branchTo(target);
      return true;
    }
    case op::kIbeq: taken = is == it; break;
    case op::kIbne: taken = is != it; break;
    case op::kIbltz: taken = is < 0; break;
    case op::kIbgtz: taken = is > 0; break;
    case op::kIblez: taken = is <= 0; break;
    case op::kIbgez: taken = is >= 0; break;
    default: return false;
  }
  if (taken) m.branchTo(pc + 8 + static_cast<uint32_t>(w.simm11()) * 8);
  return true;
}

// DIV, SQRT, RSQRT: the result waits for its latency; a divide issued
// while another is pending replaces it.
void divideIntoQ(VuMicro& m, uint32_t lo) {
  vuLowerCommon(m.r_, lo, m.data_, m.dataSize_ / vulower::kQuadword, &m.pendingQ_);
  m.qDelay_ = VuMicro::qLatency(lo);
}

// Opcode 0x40 with funct 0x3C-0x3F: the special operations of micro mode.
bool specialOperation(VuMicro& m, LowerWord w) {
  VuRegs& r = m.r_;
  switch (w.index()) {
    case special::kDiv:
    case special::kSqrt:
    case special::kRsqrt:
      divideIntoQ(m, w.word);
      return true;
    case special::kWaitq:
      // The run loop has stalled already; alone, the wait lands Q at once.
      if (m.qDelay_ > 0) {
        r.vi[vu::kViQ] = m.pendingQ_;
        m.qDelay_ = 0;
      }
      return true;
    case special::kWaitp:
      if (m.pDelay_ > 0) {
        m.p_ = m.pendingP_;
        m.pDelay_ = 0;
      }
      return true;
    case special::kMfp:
      if (w.ft() != 0) vulower::fillLanes(r.vf[w.ft()], m.p_, w.dest());
      return true;
    case special::kXtop: setVi(r.vi, w.it(), m.top_ ? m.top_() : 0); return true;
    case special::kXitop: setVi(r.vi, w.it(), m.itop_ ? m.itop_() : 0); return true;
    case special::kXgkick:
      if (m.xgkick_) m.xgkick_(r.vi[w.is()] & vulower::kViMask);
      return true;
    case special::kEsadd:
    case special::kErsadd:
    case special::kEleng:
    case special::kErleng:
    case special::kEatanxy:
    case special::kEatanxz:
    case special::kEsum:
    case special::kEsqrt:
    case special::kErsqrt:
    case special::kErcpr:
    case special::kEsin:
    case special::kEatan:
    case special::kEexp:
      // A second P operation before the first has landed replaces it.
      m.pendingP_ = vulower::elementary(w.word, r.vf[w.fs()]);
      m.pDelay_ = VuMicro::pLatency(w.word);
      return true;
  }
  return vuLowerCommon(r, w.word, m.data_, m.dataSize_ / vulower::kQuadword, &m.pendingQ_);
}

bool anyOperation(VuMicro& m, LowerWord w, uint32_t pc) {
  switch (w.opcode()) {
    case op::kLq:
      if (w.ft() != 0) vulower::loadQuadword(m.r_, dataOf(m), w.ft(), w.dest(), m.r_.vi[w.is()] + static_cast<uint32_t>(w.simm11()));
      return true;
    case op::kSq:
      dataOf(m).store(m.r_.vi[w.it()] + static_cast<uint32_t>(w.simm11()), m.r_.vf[w.fs()], w.dest());
      return true;
    case op::kIaddiu: setVi(m.r_.vi, w.it(), m.r_.vi[w.is()] + w.imm15()); return true;
    case op::kIsubiu: setVi(m.r_.vi, w.it(), m.r_.vi[w.is()] - w.imm15()); return true;
  }
  if (w.branch()) return branchOperation(m, w, pc);
  if (w.special()) return specialOperation(m, w);
  return integerOperation(m, w);
}

}  // namespace

void VuMicro::lowerLq(VuMicro& m, const Pair& p, uint32_t) {
  vulower::loadQuadword(m.r_, dataOf(m), p.lft, p.ldest, m.r_.vi[p.is] + static_cast<uint32_t>(p.imm));
}

void VuMicro::lowerSq(VuMicro& m, const Pair& p, uint32_t) {
  dataOf(m).store(m.r_.vi[p.it] + static_cast<uint32_t>(p.imm), m.r_.vf[p.lfs], p.ldest);
}

void VuMicro::lowerLqi(VuMicro& m, const Pair& p, uint32_t) {
  vulower::loadQuadword(m.r_, dataOf(m), p.lft, p.ldest, m.r_.vi[p.is]);
  setVi(m.r_.vi, p.is, m.r_.vi[p.is] + 1);
}

void VuMicro::lowerSqi(VuMicro& m, const Pair& p, uint32_t) {
  dataOf(m).store(m.r_.vi[p.it], m.r_.vf[p.lfs], p.ldest);
  setVi(m.r_.vi, p.it, m.r_.vi[p.it] + 1);
}

// IADDIU takes imm15, IADDI simm5: the decoder has put either in imm.
void VuMicro::lowerIaddiu(VuMicro& m, const Pair& p, uint32_t) {
  setVi(m.r_.vi, p.it, m.r_.vi[p.is] + static_cast<uint32_t>(p.imm));
}
void VuMicro::lowerIaddi(VuMicro& m, const Pair& p, uint32_t pc) { lowerIaddiu(m, p, pc); }

void VuMicro::lowerIsubiu(VuMicro& m, const Pair& p, uint32_t) {
  setVi(m.r_.vi, p.it, m.r_.vi[p.is] - static_cast<uint32_t>(p.imm));
}

void VuMicro::lowerIadd(VuMicro& m, const Pair& p, uint32_t) {
  setVi(m.r_.vi, LowerWord{p.lo}.id(), m.r_.vi[p.it] + m.r_.vi[p.is]);
}

void VuMicro::lowerMove(VuMicro& m, const Pair& p, uint32_t) {
  vuops::storeLanes(m.r_.vf[p.lft], vuops::words(m.r_.vf[p.lfs]), p.ldest);
}

void VuMicro::lowerMfir(VuMicro& m, const Pair& p, uint32_t) {
  vulower::fillLanes(m.r_.vf[p.lft], vulower::extendedVi(m.r_.vi[p.is]), p.ldest);
}

void VuMicro::lowerMtir(VuMicro& m, const Pair& p, uint32_t) {
  setVi(m.r_.vi, p.it, m.r_.vf[p.lfs].uw[p.ldest & 3]);  // fsf shares bits 21-22 with dest
}

void VuMicro::lowerInteger(VuMicro& m, const Pair& p, uint32_t) { integerOperation(m, LowerWord{p.lo}); }

void VuMicro::lowerBranch(VuMicro& m, const Pair& p, uint32_t pc) { branchOperation(m, LowerWord{p.lo}, pc); }

void VuMicro::lowerDiv(VuMicro& m, const Pair& p, uint32_t) { divideIntoQ(m, p.lo); }

void VuMicro::lowerXgkick(VuMicro& m, const Pair& p, uint32_t) {
  if (m.xgkick_) m.xgkick_(m.r_.vi[p.is] & vulower::kViMask);
}

// WAITQ and WAITP do their waiting before the pair runs; a MOVE or MFIR into
// vf0 changes nothing.
void VuMicro::lowerNop(VuMicro&, const Pair&, uint32_t) {}

void VuMicro::lowerGeneric(VuMicro& m, const Pair& p, uint32_t pc) { m.lower(p.lo, pc); }

void VuMicro::lower(uint32_t lo, uint32_t pc) {
  if (!anyOperation(*this, LowerWord{lo}, pc)) error_ = text::format("lower instruction 0x{:08X} at 0x{:04X}", lo, pc);
}

void VuMicro::branchTo(uint32_t target) {
  branchPending_ = true;
  branchTarget_ = target;
}
