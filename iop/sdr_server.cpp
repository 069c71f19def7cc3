/*
 * Serves sdrdrv calls by decoding one sound-library command from the function number, reading its
 * arguments from the server buffer and applying them to the SPU2 at once. call masks the function,
 * reads the common entry/value words, and either handles the command directly or hands it to the
 * voice transfer, block transfer, block status or batch helper. The one result word is written at
 * the buffer's start, and the buffer address is returned as the answer. A command outside the
 * known set and the no-op range ends the run.
 */
#include "iop/sdr_server.h"

#include <algorithm>
#include <cstring>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/sound_transfers.h"
#include "iop/spu2.h"

namespace {

// Commands (function number & ~0xF).
constexpr u32 kCommandMask = ~0xFu;
// call masks the function with kCommandMask first, so function 0x8013 is handled as kSetParam
// 0x8010.
constexpr u32 kInit = 0x8000;
constexpr u32 kSetParam = 0x8010, kGetParam = 0x8020, kSetSwitch = 0x8030, kGetSwitch = 0x8040;
constexpr u32 kSetAddr = 0x8050, kGetAddr = 0x8060, kSetCoreAttr = 0x8070, kGetCoreAttr = 0x8080;
constexpr u32 kVoiceTrans = 0x80D0, kBlockTrans = 0x80E0, kProcBatchReady = 0x80F0, kBlockTransStatus = 0x8100;
// Commands from 0x8110 through 0x81B0 are accepted and answered with 0 without touching the SPU2.
constexpr u32 kFirstNoOp = 0x8110, kLastNoOp = 0x81B0;
constexpr u32 kBatch = 0x81C0, kBatchExtended = 0x81D0;

// Argument offsets in the base.
constexpr u32 kArgEntry = 4, kArgValue = 8;
constexpr u32 kVoiceDirection = 8, kVoiceIop = 12, kVoiceSpu = 16, kVoiceSize = 20;
constexpr u32 kBlockChannel = 4, kBlockMode = 8, kBlockIop = 12, kBlockSize = 16;
// These are byte offsets. The batch count is the upper halfword of the first word, which is why
// batch shifts that word by 8 * 2 = 16 bits.
constexpr u32 kBatchCount = 2, kBatchEntries = 8, kBatchEntrySize = 8;

constexpr u32 kDirectionToIop = 1;  // voice transfer: sound RAM -> IOP RAM

// Batch operations.
constexpr u16 kBatchSetParam = 1, kBatchSetSwitch = 2, kBatchSetAddr = 3, kBatchSetCoreAttr = 4;

}  // namespace

u32 SdrServer::call(Sif& sif, u32 function, u32 base, u32 sendSize) {
  // Entry and value are read for every command, even for those that ignore them.
  const u32 entry = word(sif, base + kArgEntry);
  const u32 value = word(sif, base + kArgValue);
  // Parameter, switch and address commands take the low 16 bits of the entry, and core attributes
  // take only the low 8.
  const u32 entry16 = entry & 0xFFFF;
  const u32 entryByte = entry & 0xFF;
  u32 result = 0;
  switch (const u32 command = function & kCommandMask) {
    case kInit: spu2.reset(); break;
    case kSetParam: spu2.setParam(entry16, value); break;
    case kGetParam: result = spu2.getParam(entry16); break;
    case kSetSwitch: spu2.setSwitch(entry16, value); break;
    case kGetSwitch: result = spu2.getSwitch(entry16); break;
    case kSetAddr: spu2.setAddr(entry16, value); break;
    case kGetAddr: result = spu2.getAddr(entry16); break;
    case kSetCoreAttr: spu2.setCoreAttr(entryByte, value); break;
    case kGetCoreAttr: result = spu2.getCoreAttr(entryByte); break;
    case kVoiceTrans: result = voiceTransfer(sif, base); break;
    case kBlockTrans: result = blockTransfer(sif, base); break;
    case kProcBatchReady: result = 1; break;
    case kBlockTransStatus: result = blockStatus(sif, base); break;
    case kBatch:
    case kBatchExtended: result = batch(sif, base); break;
    default:
      if (command >= kFirstNoOp && command <= kLastNoOp) break;
      // After a fatal error the buffer is left unwritten.
      sif.fatal(text::format("sdrdrv command 0x{:04X} ({} bytes)", function, sendSize));
      return base;
  }
  // Set commands and no-ops leave result at 0, so they also answer with 0.
  setWord(sif, base, result);
  return base;
}

u32 SdrServer::voiceTransfer(Sif& sif, u32 base) {
  const bool toIop = (byte(sif, base + kVoiceDirection) & kDirectionToIop) != 0;
  const u32 iopAddress = word(sif, base + kVoiceIop) & Sif::kIopAddressMask;
  const u32 spuAddress = word(sif, base + kVoiceSpu) & Spu2::kSoundRamMask;
  const u32 size = word(sif, base + kVoiceSize);
  // When `size` bytes from the IOP address run past IOP RAM, the call answers 0, and nothing is
  // moved or logged.
  u8* iop = sif.iopPtr(iopAddress, size);
  if (iop == nullptr) return 0;
  sif.log(text::format("sdTrans {} bytes iop 0x{:06X} {} spu 0x{:06X}", size, iopAddress, toIop ? "<-" : "->",
                       spuAddress));
  // A transfer running past the end of sound RAM is cut there.
  return transferVoiceData(spu2, iop, size, spuAddress, toIop);
}

u32 SdrServer::blockTransfer(Sif& sif, u32 base) {
  // Only bit 0 selects the stream, so channel bytes 1 and 3 both mean stream 1.
  const u32 channel = byte(sif, base + kBlockChannel) & 1;
  const u32 mode = byte(sif, base + kBlockMode);
  // A mode that is neither stop nor looping changes nothing and still answers 0.
  if ((mode & kBlockModeTransferMask) == kBlockModeStop) {
    spu2.streams[channel].active = false;
  } else if ((mode & kBlockModeLoop) != 0) {
    const u32 iopAddress = word(sif, base + kBlockIop), size = word(sif, base + kBlockSize);
    startLoopingTransfer(*sif.iop, static_cast<int>(channel), iopAddress, size);
    sif.log(text::format("sdBlockTrans loop ch{} iop 0x{:06X} size {}", channel, iopAddress, size));
  }
  return 0;
}

u32 SdrServer::blockStatus(Sif& sif, u32 base) {
  return loopingTransferStatus(spu2, static_cast<int>(byte(sif, base + kBlockChannel) & 1));
}

u32 SdrServer::batch(Sif& sif, u32 base) {
  // For example, a first word of 0x00030000 gives a count of 3.
  const u32 count = word(sif, base) >> (8 * kBatchCount) & 0xFFFF;
  for (u32 i = 0; i < count; ++i) {
    // Entry i starts at base + 8 + 8*i; entry 2, for instance, is at base + 24.
    const u32 at = base + kBatchEntries + kBatchEntrySize * i;
    const u32 head = word(sif, at);
    // The entry's first word holds the operation in its low 16 bits and the SPU2 entry in its high
    // 16 bits; the second word is the value.
    const u16 operation = static_cast<u16>(head);
    const u32 entry = head >> 16;
    const u32 value = word(sif, at + 4);
    switch (operation) {
      case kBatchSetParam: spu2.setParam(entry, value); break;
      case kBatchSetSwitch: spu2.setSwitch(entry, value); break;
      case kBatchSetAddr: spu2.setAddr(entry, value); break;
      case kBatchSetCoreAttr: spu2.setCoreAttr(entry, value); break;
      default: break;  // other operations are skipped
    }
  }
  // The answer is the count read, which includes entries with unknown operations that were
  // skipped.
  return count;
}
