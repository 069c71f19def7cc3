#pragma once
// The GIF: turns the quadword streams of the three GIF paths into GS register
// writes and image data. PATH1 carries the packets VU1 kicks with XGKICK, PATH2
// the data of VIF1's DIRECT commands, PATH3 the GIF DMA channel. Each path
// parses its own GIFtags and their data in the PACKED, REGLIST and IMAGE formats.
#include <array>

#include "common/types.h"
#include "ee/dma_sink.h"

class Gs;

// GIFtag fields (the low 64 bits; the high 64 bits are the register descriptors).
struct GifTag {
  u64 bits = 0;
  static constexpr u32 kPacked = 0;
  static constexpr u32 kReglist = 1;
  static constexpr u32 kImage = 2;  // and 3
  u32 nloop() const { return static_cast<u32>(bits & 0x7FFF); }
  bool eop() const { return (bits >> 15) & 1; }
  bool pre() const { return (bits >> 46) & 1; }   // PRIM field is written first
  u32 prim() const { return static_cast<u32>((bits >> 47) & 0x7FF); }
  u32 flg() const { return static_cast<u32>((bits >> 58) & 3); }
  u32 nreg() const { return static_cast<u32>(bits >> 60); }  // 0 means 16
};

// The parser state of one path; all zero expects a tag.
struct GifPath {
  u32 loops = 0;  // loops still to come
  u32 nreg = 0;   // registers per loop, 1 to 16
  u32 index = 0;  // register within the loop
  u32 flg = 0;    // data format of the current tag
  u64 regs = 0;   // descriptor i in bits 4i to 4i + 3
  u8 eop = 0;     // the last tag ended its packet
  u8 active = 0;  // the next quadword is data, not a tag

  // Consumes one quadword; packets counts the tags.
  void feed(const u128& quadword, Gs& gs, u64& packets);
  // Consumes as many of the quadwords as belong to the current IMAGE data (at
  // once, as a run); returns how many, 0 when the path is not in IMAGE data.
  u32 feedImage(const u128* quadwords, u32 count, Gs& gs);

  // The quadword just fed ended a packet with EOP.
  bool packetEnded() const { return !active && eop; }

private:
  void nextRegister();
};

class Gif : public DmaSink {
public:
  static constexpr unsigned kPath1 = 1;  // XGKICK
  static constexpr unsigned kPath2 = 2;  // VIF1 DIRECT
  static constexpr unsigned kPath3 = 3;  // GIF DMA and FIFO

  explicit Gif(Gs& gs) : gs_(&gs) {}

  // One record of a path's quadwords. A PATH1 record is one XGKICK packet: it
  // starts with a tag even if the packet before it was cut short, and ends
  // after the quadword that completes its first packet with EOP. PATH2 and
  // PATH3 keep their state across records.
  void feedRecord(unsigned path, const u128* data, u32 quadwords);

  // Fed straight to PATH3 in the calling thread.
  void write(const u128* data, unsigned quadwords) override { feedRecord(kPath3, data, quadwords); }
  void tag(u64) override {}
  void flush() override {}

  const GifPath& path(unsigned n) const { return paths_[n]; }

  u64 packets = 0;  // GIFtags parsed on all paths

private:
  Gs* gs_;
  std::array<GifPath, 4> paths_{};  // indexed by path number; 0 is unused
};
