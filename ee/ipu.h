#pragma once
// The IPU, the console's MPEG-2 decoder: a bit stream comes in through DMA
// channel 4 (IPU_TO) or the input FIFO port, commands through IPU_CMD, and
// results go out through IPU_CMD's DATA field, the output FIFO port or DMA
// channel 3 (IPU_FROM). A command runs as far as its input allows; one that
// runs dry stays busy and is retried from its start when input arrives.
// Everything runs on the emulation thread.
#include <array>
#include <string>
#include <vector>

#include "common/types.h"
#include "ee/dma_sink.h"
#include "ee/mpeg_tables.h"

class Dmac;

class Ipu : public DmaDevice {
public:
  // The registers, 64 bits each; a 32-bit read at +4 gives bits 32-63.
  static constexpr u32 kCmd = 0x10002000;
  static constexpr u32 kCtrl = 0x10002010;
  static constexpr u32 kBp = 0x10002020;
  static constexpr u32 kTop = 0x10002030;
  static constexpr u32 kRegisterEnd = 0x10002040;
  static constexpr u32 kHighHalf = 4;

  // Command codes, bits 28-31 of the command word.
  enum Command : u32 {
    kBclr = 0,
    kIdec = 1,
    kBdec = 2,
    kVdec = 3,
    kFdec = 4,
    kSetiq = 5,
    kSetvq = 6,
    kCsc = 7,
    kPack = 8,
    kSetth = 9,
  };
  static constexpr unsigned kCommandShift = 28;
  static constexpr size_t kCommandCodes = 16;

  // IPU_CTRL.
  static constexpr u32 kCtrlWritable = 0x07FF0000;  // IDP, AS, IVF, QST, MP1, PCT
  static constexpr u32 kCtrlReset = 1u << 30;
  static constexpr unsigned kPctShift = 24;

  // The input FIFO port keeps at most this much unread input; later
  // quadwords are dropped. A game that feeds as it decodes never gets near.
  static constexpr size_t kInputLimitQuadwords = (1u << 20) / sizeof(u128);

  explicit Ipu(Dmac& dmac);
  Ipu(const Ipu&) = delete;
  Ipu& operator=(const Ipu&) = delete;

  // Channel 3 or 4 was started: the pending command may go on.
  void start(unsigned channel) override;
  // Runs the pending command as far as the input allows, then hands output
  // to channel 3.
  void run();

  // IPU_CMD, IPU_CTRL, IPU_BP, IPU_TOP and their upper halves; false for
  // any other address.
  bool readRegister(u32 address, u64& value);
  bool writeRegister(u32 address, u64 value);

  // The input FIFO port: false, with the quadword dropped, when the FIFO
  // already holds its limit of unread input.
  bool writeInput(const u128& quadword);
  // The output FIFO port: up to `max` waiting bytes to dst; returns how many.
  u32 readOutput(u8* dst, u32 max);

  std::array<u64, kCommandCodes> counters{};  // commands written, by code
  u64 macroblocks = 0;                        // macroblocks output by BDEC and CSC
  std::string error;                          // the first fault, empty while none
  Dmac& dmac;
  std::vector<u128> input;  // input FIFO; whole quadwords before bitPos are dropped now and then
  u64 bitPos = 0;           // read position in bits from the start of `input`
  std::vector<u8> output;   // output FIFO
  u64 outPos = 0;           // bytes of `output` already taken
  u32 cmd = 0;              // the command word last written
  u32 result = 0;           // DATA of IPU_CMD
  u32 top = 0;              // the next 32 bits of the stream
  bool busy = false;        // a command is in progress
  bool topValid = false;    // `top` holds 32 real bits
  u32 ctrl = 0;             // the writable IPU_CTRL bits 16-26
  u32 cbp = 0;              // coded block pattern of the last BDEC
  bool ecd = false;         // a bit-stream error was found
  bool scd = false;         // a start code follows
  u32 cscLeft = 0;          // macroblocks still to convert by CSC
  std::array<s32, 3> dcPred{};  // DC predictors of Y, Cb, Cr
  std::array<u8, 64> intraMatrix{};     // raster order
  std::array<u8, 64> nonIntraMatrix{};  // raster order
  std::array<u16, 16> vqClut{};
  u32 th0 = 0;
  u32 th1 = 0;

  // Quadwords of input not yet read past, and the FIFO counts IPU_CTRL and
  // IPU_BP report: FP the quadwords being read (at most 2), IFC those behind
  // them (at most 8), OFC the whole quadwords of output waiting (at most 8).
  u64 unreadQuadwords() const;
  u32 fp() const;
  u32 ifc() const;
  u32 ofc() const;

private:
  // Thrown when a command needs more input than the FIFO and channel 4 can
  // give; caught by run, which redoes the command's step later.
  struct Starved {};

  // Bit reader: the stream is read most significant bit first, bytes in
  // ascending address order, quadwords in arrival order.
  u64 availableBits() const { return static_cast<u64>(input.size()) * 128; }
  // Asks channel 4 for quadwords until that many are there from the one
  // being read.
  void refill(u64 quadwords);
  // Whether `bits` bits from the position are there, after a refill.
  bool fetch(u64 bits);
  // The same, throwing Starved when they are not.
  void need(u64 bits);
  // Up to 32 bits from the position, without and with moving past them.
  u32 peek(u32 bits);
  u32 read(u32 bits);
  void skip(u32 bits);
  // The code at the position in a code table, its bits consumed; length 0,
  // nothing consumed, when no code begins there.
  mpeg::Code readCode(const mpeg::CodeTable& table);
  void peekTop();
  void detectStartCode();

  // One step of the pending command.
  void execute();
  void vdec();
  void fdec();
  void setiq();
  void setvq();
  void setth();
  void unsupported();

  void dropReadInput();
  void moveOutput();
  void consumeOutput(u64 bytes);

  const mpeg::Tables& tables_;
};
