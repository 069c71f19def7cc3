#pragma once
// The per-frame callback over a machine of its own parts, without a disc or a
// program: the timers' frame number is set by the test before each call, and
// the window, the minimap and the pacing clock are fakes that log what
// happened to them, in order.
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "gs/graphics.h"
#include "iop/sif.h"
#include "port/frame_callback.h"
#include "port/frame_pacer.h"
#include "port/game_window.h"

namespace testing_support {

using EventLog = std::vector<std::string>;

class FakeWindow final : public GameWindow {
public:
  explicit FakeWindow(EventLog& log) : log_(log) {}
  void present(std::span<const u32> pixels, u32 width, u32 height) override {
    log_.push_back("present");
    shown.assign(pixels.begin(), pixels.end());
    shownWidth = width;
    shownHeight = height;
  }
  void pumpMessages() override {
    log_.push_back("pump");
    if (closeAtPump) closed = true;
  }
  bool gone() const override { return closed; }

  std::vector<u32> shown;
  u32 shownWidth = 0, shownHeight = 0;
  bool closeAtPump = false;  // the player closes the window before the next pump
  bool closed = false;

private:
  EventLog& log_;
};

// A clock far past every target, so that the pacer never waits: each pacing
// step reads it once.
class LoggingClock final : public PacingClock {
public:
  explicit LoggingClock(EventLog& log) : log_(log) {}
  u64 nowNs() override {
    if (logging) log_.push_back("pace");
    return now;
  }
  void sleepMilliseconds(u32) override { log_.push_back("sleep"); }
  void raiseTimerResolution() override {}
  void pause() override {}
  u64 now = 0;
  bool logging = false;

private:
  EventLog& log_;
};

struct FrameBench {
  EventLog log;
  Memory memory;
  Cpu cpu{memory};
  Iso9660 disc;
  Sif sif{cpu, disc};
  std::unique_ptr<Graphics> graphics;
  FakeWindow window{log};
  LoggingClock clock{log};
  FramePacer pacer{clock};
  FrameContext context{true, memory, cpu, sif};
  std::FILE* out = std::tmpfile();

  // Window mode has the fake window, a minimap that logs and the pacer.
  explicit FrameBench(bool windowMode, bool withGraphics = true) {
    if (withGraphics) {
      graphics = std::make_unique<Graphics>(memory);
      context.graphics = graphics.get();
    }
    context.headless = !windowMode;
    if (windowMode) {
      context.window = &window;
      context.minimap = [this] { log.push_back("minimap"); };
      context.pacer = &pacer;
    }
    pacer.start();
    clock.now = 1'000'000'000'000'000;  // far behind: no wait
    clock.logging = true;
    context.out = out;
  }
  ~FrameBench() {
    if (out != nullptr) std::fclose(out);
  }
  FrameBench(const FrameBench&) = delete;
  FrameBench& operator=(const FrameBench&) = delete;

  // The callback as the timers call it at the start of vblank `number`.
  void frame(u64 number) {
    memory.timers.frames = number;
    frameCallback(context);
  }

  // What the callback wrote to its output so far.
  std::string output() {
    std::fflush(out);
    std::string text;
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    return text;
  }

  // A picture published as the CPU renderer's read-out publishes one.
  void publish(std::vector<u32> pixels, u32 width, u32 height) {
    PublishedFrame& p = graphics->gs.published;
    const std::lock_guard lock(p.mutex);
    p.pixels = std::move(pixels);
    p.width = width;
    p.height = height;
    ++p.serial;
  }
};

}  // namespace testing_support
