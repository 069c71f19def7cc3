#pragma once
// A player that does the game's part in decoding MPEG-2 frame pictures on
// the IPU: the stream goes from EE RAM through channel 4 in chain mode; the
// headers are read with FDEC, IPU_CTRL and the matrices set from them;
// slices are walked with VDEC (address increments, macroblock types, motion
// codes), FDEC (quantiser scale, motion type, DCT type, motion residuals)
// and BDEC, whose macroblocks come out through channel 3 (or the output
// FIFO port). Motion vectors are predicted and compensated at half samples
// here, as the game's own code does; field prediction and dual prime are
// refused. Shared by the stream tests and the decoding benchmark.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/ipu_bench.h"

namespace testing_support {

struct YuvPicture {
  char type = '?';  // I, P or B
  std::vector<u8> y, cb, cr;
};

// A picture's planes as CSC takes them: RAW8 macroblocks in raster order,
// each 16 rows of 16 Y samples, then 8 rows of 8 Cb and of 8 Cr.
inline std::vector<u8> raw8Macroblocks(const u8* y, const u8* cb, const u8* cr, int width, int height) {
  std::vector<u8> raw;
  raw.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2);
  for (int y0 = 0; y0 < height; y0 += 16) {
    for (int x0 = 0; x0 < width; x0 += 16) {
      for (int r = 0; r < 16; ++r) raw.insert(raw.end(), y + (y0 + r) * width + x0, y + (y0 + r) * width + x0 + 16);
      for (const u8* plane : {cb, cr}) {
        for (int r = 0; r < 8; ++r) {
          const u8* row = plane + (y0 / 2 + r) * (width / 2) + x0 / 2;
          raw.insert(raw.end(), row, row + 8);
        }
      }
    }
  }
  return raw;
}

class MpegPlayer {
public:
  static constexpr u32 kChainAddress = 0x100000;
  static constexpr u32 kStreamAddress = 0x400000;
  static constexpr u32 kOutputAddress = 0x200000;
  static constexpr u32 kPieceBytes = 4096;

  MpegPlayer(IpuBench& bench, std::span<const u8> stream) : b_(bench) {
    std::vector<u8> padded(stream.begin(), stream.end());
    padded.resize((padded.size() + 15) / 16 * 16, 0);
    b_.put(kStreamAddress, padded);
    u32 tag = kChainAddress;
    for (u32 at = 0; at < padded.size(); at += kPieceBytes, tag += 16) {
      const u32 size = std::min<u32>(kPieceBytes, static_cast<u32>(padded.size()) - at);
      b_.putTag(tag, dmaTag(DmaTagId::kRef, size / 16, kStreamAddress + at));
    }
    b_.putTag(tag, dmaTag(DmaTagId::kEnd, 0));
  }

  // Pictures whose macroblocks come through the output FIFO port instead of
  // channel 3 (decoding order, from 0).
  int portPicture = -1;
  // When set, each picture goes here in display order instead of play's result.
  std::function<void(YuvPicture&&)> onPicture;

  // Decodes the whole stream; the pictures in display order. `error` says
  // what stopped it early.
  std::vector<YuvPicture> play() {
    b_.startChain(kChainAddress);
    while (error.empty()) {
      const u32 code = nextStartCode();
      if (!error.empty() || code == kSequenceEnd) break;
      if (code == kSequenceHeader) {
        sequenceHeader();
      } else if (code == kExtension) {
        extension();
      } else if (code == kPictureStart) {
        finishPicture();
        pictureHeader();
      } else if (code >= kFirstSlice && code <= kLastSlice) {
        slice(code - kFirstSlice);
      }
    }
    finishPicture();
    if (latest_) show(cropped(*latest_));
    return std::move(shown_);
  }

  std::string error;
  int macroblockRows() const { return codedHeight_ / 16; }
  std::string decodeOrder;        // picture types as decoded
  u64 macroblocks = 0;            // coded and skipped
  u64 slices = 0;
  u64 slicesWithoutScd = 0;       // slices but the last whose end SCD did not show
  u64 ecdMacroblocks = 0;
  u64 fieldDctMacroblocks = 0;    // BDEC with DT

private:
  static constexpr u32 kPictureStart = 0x00, kFirstSlice = 0x01, kLastSlice = 0xAF, kSequenceHeader = 0xB3,
                       kExtension = 0xB5, kSequenceEnd = 0xB7;
  static constexpr u32 kFrameMotion = 2;
  struct Vector {
    int x = 0, y = 0;
  };

  // One command that must complete, the bits read so far skipped first.
  bool command(u32 word) {
    b_.command(word);
    if (b_.busy()) {
      if (error.empty()) error = "the stream ended inside a command";
      return false;
    }
    return true;
  }
  void flushSkip() {
    while (pending_ > 63 && error.empty()) {
      command(ipucmd::fdec(63));
      pending_ -= 63;
    }
  }
  u32 skipField() {
    flushSkip();
    const u32 fb = pending_;
    pending_ = 0;
    return fb;
  }
  u32 peek32() {
    const u32 fb = skipField();
    return command(ipucmd::fdec(fb)) ? b_.result() : 0;
  }
  u32 take(u32 n) {
    const u32 v = peek32() >> (32 - n);
    pending_ += n;
    return v;
  }
  s32 vdec(u32 table) {
    const u32 fb = skipField();
    if (!command(ipucmd::vdec(table, fb))) return 0;
    if (b_.ecd() && error.empty()) error = "VDEC found no code";
    return static_cast<s16>(b_.result() & 0xFFFF);
  }

  u32 nextStartCode() {
    const u32 bp = b_.position();
    pending_ += (8 - (bp + pending_) % 8) % 8;
    for (;;) {
      const u32 w = peek32();
      if (!error.empty()) {
        // The stream may end without a sequence end code.
        if (!b_.channelRunning(dma::kIpuTo) && inPicture_ && slices > 0) error.clear();
        return kSequenceEnd;
      }
      if (w >> 8 == 1) {
        if ((w & 0xFF) != kSequenceEnd) pending_ += 32;
        return w & 0xFF;
      }
      pending_ += 8;
    }
  }

  void loadMatrix(bool nonIntra) {
    if (take(1) == 0) {
      // Not in the stream: the player's own defaults.
      if (nonIntra) {
        b_.ipu.nonIntraMatrix.fill(mpeg::kDefaultNonIntraWeight);
      } else {
        b_.ipu.intraMatrix = mpeg::kDefaultIntraMatrix;
      }
      return;
    }
    const u32 fb = skipField();
    command(ipucmd::setiq(nonIntra, fb));
  }

  void sequenceHeader() {
    width_ = static_cast<int>(take(12));
    height_ = static_cast<int>(take(12));
    take(4);   // aspect ratio
    take(4);   // frame rate
    take(18);  // bit rate
    take(1);   // marker
    take(10);  // VBV buffer size
    take(1);   // constrained parameters
    loadMatrix(false);
    loadMatrix(true);
  }

  void extension() {
    const u32 id = take(4);
    if (id == 1) {
      take(8);  // profile and level
      progressive_ = take(1) != 0;
      return;
    }
    if (id != 8) return;  // only the sequence and picture coding extensions matter here
    for (auto& s : fCode_) {
      for (u32& f : s) f = take(4);
    }
    idp_ = take(2);
    if (take(2) != 3 && error.empty()) error = "field pictures are refused";
    take(1);  // top_field_first
    framePredFrameDct_ = take(1) != 0;
    if (take(1) != 0 && error.empty()) error = "concealment motion vectors are refused";
    qScaleType_ = take(1);
    intraVlc_ = take(1);
    alternateScan_ = take(1);
  }

  void pictureHeader() {
    take(10);  // temporal_reference
    type_ = take(3);
    if (type_ < 1 || type_ > 3) {
      error = "picture coding type " + std::to_string(type_);
      return;
    }
    decodeOrder += "?IPB"[type_];
    // Interlaced sequences code frames in pairs of macroblock rows.
    codedWidth_ = (width_ + 15) / 16 * 16;
    codedHeight_ = progressive_ ? (height_ + 15) / 16 * 16 : (height_ + 31) / 32 * 32;
    if (codedWidth_ == 0 || codedHeight_ == 0) {
      error = "picture size";
      return;
    }
    const size_t luma = static_cast<size_t>(codedWidth_) * static_cast<size_t>(codedHeight_);
    current_ = YuvPicture{"?IPB"[type_], std::vector<u8>(luma), std::vector<u8>(luma / 4), std::vector<u8>(luma / 4)};
    if (type_ != 1 && !latest_) error = "a predicted picture without a reference";
    inPicture_ = true;
  }

  void finishPicture() {
    if (!inPicture_) return;
    inPicture_ = false;
    ++pictureCount_;
    if (type_ == 3) {
      show(cropped(current_));
      return;
    }
    if (latest_) {
      show(cropped(*latest_));
      older_ = std::move(latest_);
    }
    latest_ = std::make_unique<YuvPicture>(std::move(current_));
  }

  void show(YuvPicture&& p) {
    if (onPicture) {
      onPicture(std::move(p));
    } else {
      shown_.push_back(std::move(p));
    }
  }

  // The displayed part of a decoded picture.
  YuvPicture cropped(const YuvPicture& p) const {
    YuvPicture out{p.type, {}, {}, {}};
    for (int y = 0; y < height_; ++y) {
      out.y.insert(out.y.end(), p.y.begin() + y * codedWidth_, p.y.begin() + y * codedWidth_ + width_);
    }
    for (int y = 0; y < height_ / 2; ++y) {
      const auto row = static_cast<std::ptrdiff_t>(y * codedWidth_ / 2);
      out.cb.insert(out.cb.end(), p.cb.begin() + row, p.cb.begin() + row + width_ / 2);
      out.cr.insert(out.cr.end(), p.cr.begin() + row, p.cr.begin() + row + width_ / 2);
    }
    return out;
  }

  void slice(u32 row) {
    ++slices;
    if (sliceEndWithoutScd_) ++slicesWithoutScd;
    sliceEndWithoutScd_ = false;
    b_.ipu.writeRegister(Ipu::kCtrl, ipuctrl::idp(idp_) | (alternateScan_ ? ipuctrl::kAlternateScan : 0) |
                                         (intraVlc_ ? ipuctrl::kIntraVlcOne : 0) |
                                         (qScaleType_ ? ipuctrl::kNonLinearScale : 0) | ipuctrl::pictureType(type_));
    qsc_ = take(5);
    if (take(1) != 0) {
      take(8);
      while (take(1) != 0) take(8);
    }
    const int mbWidth = codedWidth_ / 16;
    int address = static_cast<int>(row) * mbWidth - 1;
    resetDc_ = true;
    pmv_ = {};
    bool first = true;
    while (error.empty()) {
      int increment = 0;
      for (;;) {
        const s32 v = vdec(0);
        if (!error.empty()) return;
        if (v == mpeg::kMacroblockEscape) {
          increment += 33;
        } else if (v != mpeg::kMacroblockStuffing) {
          increment += v;
          break;
        }
      }
      if (!first) {
        for (int k = 1; k < increment; ++k) skipped(address + k);
      }
      first = false;
      address += increment;
      if (address >= mbWidth * (codedHeight_ / 16)) {
        error = "macroblock address beyond the picture";
        return;
      }
      macroblock(address % mbWidth, address / mbWidth);
      // A slice ends where 23 zero bits follow; SCD must say so too.
      const u32 next = peek32();
      if (!error.empty()) {
        // The stream may end right after its last slice.
        if (!b_.channelRunning(dma::kIpuTo)) error.clear();
        return;
      }
      const bool end = next >> 9 == 0;
      // The stream's last slice may have no start code after it.
      if (end && !b_.scd()) sliceEndWithoutScd_ = true;
      if (end) return;
    }
  }

  void skipped(int address) {
    ++macroblocks;
    const int mbWidth = codedWidth_ / 16;
    resetDc_ = true;
    if (type_ == 2) {
      pmv_ = {};
      lastForward_ = true;
      lastBackward_ = false;
    } else if (type_ == 1) {
      error = "a skipped macroblock in an I picture";
      return;
    }
    std::array<u8, 384> pred;
    predict(address % mbWidth, address / mbWidth, lastForward_, lastBackward_, pred);
    store(address % mbWidth, address / mbWidth, pred.data(), nullptr);
  }

  int motionComponent(u32 s, u32 t) {
    const s32 code = vdec(2);
    const u32 rSize = fCode_[s][t] - 1;
    const int f = 1 << rSize;
    int delta = code;
    if (f != 1 && code != 0) {
      const int residual = static_cast<int>(take(rSize));
      delta = (std::abs(code) - 1) * f + residual + 1;
      if (code < 0) delta = -delta;
    }
    int v = pmv_[s][t] + delta;
    if (v < -16 * f) v += 32 * f;
    if (v > 16 * f - 1) v -= 32 * f;
    pmv_[s][t] = v;
    return v;
  }

  void macroblock(int mbx, int mby) {
    ++macroblocks;
    const s32 type = vdec(1);
    const bool intra = (type & mpeg::kMbIntra) != 0, pattern = (type & mpeg::kMbPattern) != 0;
    bool forward = (type & mpeg::kMbMotionForward) != 0;
    const bool backward = (type & mpeg::kMbMotionBackward) != 0;
    u32 motionType = kFrameMotion;
    if ((forward || backward) && !framePredFrameDct_) motionType = take(2);
    if (motionType != kFrameMotion && error.empty()) error = "field prediction and dual prime are refused";
    u32 dctType = 0;
    if (!framePredFrameDct_ && (intra || pattern)) dctType = take(1);
    if (dctType != 0) ++fieldDctMacroblocks;
    if ((type & mpeg::kMbQuant) != 0) qsc_ = take(5);
    if (forward) {
      for (u32 t = 0; t < 2; ++t) motionComponent(0, t);
    }
    if (backward) {
      for (u32 t = 0; t < 2; ++t) motionComponent(1, t);
    }
    if (!error.empty()) return;

    std::array<s16, 384> residual{};
    const bool coded = intra || pattern;
    if (coded) {
      const u32 fb = skipField();
      const bool port = portPicture == static_cast<int>(pictureCount_);
      if (!port) {
        b_.setChannel(dma::kIpuFrom, 0x10, kOutputAddress);
        b_.setChannel(dma::kIpuFrom, 0x20, 768 / 16);
        b_.setChannel(dma::kIpuFrom, 0x00, DmaChcr::kStr);
      }
      if (!command(ipucmd::bdec({.intra = intra, .resetDc = intra && resetDc_, .fieldDct = dctType != 0,
                                 .quantiserScale = qsc_, .skip = fb}))) {
        return;
      }
      if (b_.ecd()) {
        ++ecdMacroblocks;
        if (error.empty()) error = "ECD";
        return;
      }
      if (port) {
        std::array<u8, 768> bytes;
        for (u32 at = 0; at < bytes.size(); at += 16) {
          if (b_.ipu.readOutput(bytes.data() + at, 16) != 16 && error.empty()) error = "the output port ran dry";
        }
        std::memcpy(residual.data(), bytes.data(), bytes.size());
      } else {
        if (b_.channelRunning(dma::kIpuFrom) && error.empty()) error = "channel 3 did not take the macroblock";
        std::memcpy(residual.data(), b_.memory.hostPtr(kOutputAddress, 768), 768);
      }
    }
    if (intra) {
      pmv_ = {};
      resetDc_ = false;
      std::array<u8, 384> zero{};
      store(mbx, mby, zero.data(), residual.data());
      return;
    }
    resetDc_ = true;
    if (type_ == 2 && !forward) {
      pmv_ = {};  // P without motion: the reference at vector 0
      forward = true;
    }
    lastForward_ = forward;
    lastBackward_ = backward;
    std::array<u8, 384> pred;
    predict(mbx, mby, forward, backward, pred);
    store(mbx, mby, pred.data(), coded ? residual.data() : nullptr);
  }

  // The prediction of one macroblock from the references at the current vectors.
  void predict(int mbx, int mby, bool forward, bool backward, std::array<u8, 384>& out) {
    std::array<u8, 384> f{}, bw{};
    if (forward) fetch(type_ == 3 ? *older_ : *latest_, mbx, mby, {pmv_[0][0], pmv_[0][1]}, f);
    if (backward) fetch(*latest_, mbx, mby, {pmv_[1][0], pmv_[1][1]}, bw);
    for (size_t k = 0; k < out.size(); ++k) {
      out[k] = forward && backward ? static_cast<u8>((f[k] + bw[k] + 1) >> 1) : forward ? f[k] : bw[k];
    }
  }

  // Half-sample motion compensation of one plane's block.
  static void fetchPlane(const std::vector<u8>& plane, int w, int h, int x0, int y0, Vector v, int size, u8* out) {
    const int ix = x0 + (v.x >> 1), iy = y0 + (v.y >> 1), hx = v.x & 1, hy = v.y & 1;
    const auto at = [&](int x, int y) { return int{plane[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]}; };
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const int a = at(ix + x, iy + y);
        int s;
        if (hx && hy) {
          s = (a + at(ix + x + 1, iy + y) + at(ix + x, iy + y + 1) + at(ix + x + 1, iy + y + 1) + 2) >> 2;
        } else if (hx || hy) {
          s = (a + at(ix + x + hx, iy + y + hy) + 1) >> 1;
        } else {
          s = a;
        }
        out[y * size + x] = static_cast<u8>(s);
      }
    }
  }
  void fetch(const YuvPicture& ref, int mbx, int mby, Vector v, std::array<u8, 384>& out) const {
    fetchPlane(ref.y, codedWidth_, codedHeight_, mbx * 16, mby * 16, v, 16, out.data());
    const Vector c{v.x / 2, v.y / 2};  // chroma: halved toward zero
    fetchPlane(ref.cb, codedWidth_ / 2, codedHeight_ / 2, mbx * 8, mby * 8, c, 8, out.data() + 256);
    fetchPlane(ref.cr, codedWidth_ / 2, codedHeight_ / 2, mbx * 8, mby * 8, c, 8, out.data() + 320);
  }

  // Prediction plus residual, clamped to 8 bits, into the current picture.
  void store(int mbx, int mby, const u8* pred, const s16* residual) {
    const auto sample = [&](size_t k) {
      return static_cast<u8>(std::clamp(pred[k] + (residual != nullptr ? residual[k] : 0), 0, 255));
    };
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) current_.y[(mby * 16 + y) * codedWidth_ + mbx * 16 + x] = sample(y * 16 + x);
    }
    const int cw = codedWidth_ / 2;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        current_.cb[(mby * 8 + y) * cw + mbx * 8 + x] = sample(256 + y * 8 + x);
        current_.cr[(mby * 8 + y) * cw + mbx * 8 + x] = sample(320 + y * 8 + x);
      }
    }
  }

  IpuBench& b_;
  u32 pending_ = 0;  // bits read but not yet skipped
  int width_ = 0, height_ = 0;              // displayed
  int codedWidth_ = 0, codedHeight_ = 0;    // in whole macroblocks
  bool progressive_ = true;
  std::array<std::array<u32, 2>, 2> fCode_{};
  u32 idp_ = 0, qScaleType_ = 0, intraVlc_ = 0, alternateScan_ = 0;
  bool framePredFrameDct_ = true;
  u32 type_ = 0;
  u32 qsc_ = 0;
  bool resetDc_ = true;
  std::array<std::array<int, 2>, 2> pmv_{};  // [forward/backward][x/y], half samples
  bool lastForward_ = false, lastBackward_ = false;
  bool inPicture_ = false;
  bool sliceEndWithoutScd_ = false;
  u32 pictureCount_ = 0;
  YuvPicture current_;
  std::unique_ptr<YuvPicture> latest_, older_;
  std::vector<YuvPicture> shown_;
};

}  // namespace testing_support
