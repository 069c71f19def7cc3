// Speed of the CPU pixel pipeline, two ways.
//
// Spans: the span function with its AVX2 kernel against the same span
// function whose kernel declines every group (the scalar pipeline draws each
// pixel), on the same spans of 64 and of 640 pixels over 448 rows, for keys
// 10, 30, 11, 13, 15, 3D into a PSMCT32 frame with PSMZ24 depth and key 50
// into a PSMCT16 frame, all with Gouraud colour (IIP), so that no span is a
// constant fill. Every case starts on a cleared frame and depth buffer, and
// every pixel passes every test. Each ratio is of pixels per second; their geometric mean is
// to be at least 4, and none below 2.5.
//
// A heavy scene through the real kick and scheduler: 640 x 448, 20,000
// textured Gouraud triangles under a depth test and 200 blended sprites
// (about 2.5 screens of pixels), frame after frame, with
// N = min(processors - 1, 6) workers against one worker: frames per second
// at least 0.7 x N as many, and the pixel counts of both runs equal.
// Each variant takes its turn in every round and the best round counts. A
// turn draws the scene untimed for kWarmUp before the frame it times: frame
// after frame, as the scene is drawn. The processors left idle through the
// other variant's turn come back slowly on the virtual machines measured: six
// workers' frames came a quarter to a half slower for 30-40 ms after 25 ms
// idle, and for longer after one worker's turn (50 ms of frames did not do;
// a tenth of a second did). One worker's frames hardly changed. The workers' CPU time per frame is printed
// beside: where it stays near one worker's while frames do not come faster,
// the workers waited for a processor (a machine busy with other work) rather
// than for each other.
// Run a release build: build/release/bench/bench_pixel_pipeline [spans or scene]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "best_time.h"
#include "gs/gs.h"
#include "gs/pixel/forms/forms_of.h"
#include "platform/threads.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

constexpr int kWidth = 640, kHeight = 448;
constexpr int kSpanRounds = 20;
constexpr int kSceneRounds = 15;
constexpr std::chrono::milliseconds kWarmUp{100};
constexpr u32 kTexturePage = 420;  // above the frame (pages 0-139) and depth buffer (256-395)
constexpr u64 kTextureLog2 = 8;    // 256 x 256

constexpr u64 kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kFst = 1 << 8;

struct Write {
  u32 reg;
  u64 value;
};

u64 frameRegister(u32 psm) { return u64{kWidth / 64} << 16 | u64{psm} << 24; }
constexpr u64 kZbuf = 256 | u64{kPsmZ24 & 0xF} << 24;
constexpr u64 kScissor = u64{kWidth - 1} << 16 | u64{kHeight - 1} << 48;
// ZTE with GEQUAL; DATE against alpha bit 7 clear, so that spans are never
// constant fills and every pixel passes.
constexpr u64 kTestGequalDate = u64{1} << 16 | u64{2} << 17 | u64{1} << 14;
constexpr u64 kAlphaTestGequal = 1 | 5 << 1 | 0x10 << 4 | 1 << 12;  // ATE GEQUAL 0x10, FB_ONLY
u64 textureRegister(u32 psm) {
  return u64{kTexturePage} * kPageBlocks | u64{4} << 14 | u64{psm} << 20 | kTextureLog2 << 26 | kTextureLog2 << 30;
}

// The state the kick decodes for `prim` with the registers set before it.
GsPrimitive kickedState(Gs& gs, std::initializer_list<Write> writes, u64 prim) {
  GsPrimitive kicked;
  gs.drawSink = [&](GsDrawBatch& batch) { kicked = batch.records[0]; };
  for (const Write& w : writes) gs.writeRegister(w.reg, w.value);
  gs.writeRegister(kPrim, static_cast<u64>(GsPrimitiveKind::kTriangle) | prim);
  for (u64 i = 0; i < 3; ++i) gs.writeRegister(kXyz2, i * 16 | (i & 1) * 16 << 16);
  gs.flushDraws();
  gs.drawSink = nullptr;
  return kicked;
}

void drawRows(Gs& gs, const GsPrimitive& prim, SpanFunction span, const SpanStart& start, int width) {
  const GsVertex flat{};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += width) span(&gs, &prim, y, x, x + width - 1, &start, &flat);
  }
}

double spanRatios(Gs& gs) {
  struct Case {
    const char* what;
    PixelKey key;
    u64 prim;
    u32 frame;
    u32 texture;  // its storage mode, when the key has TME
    bool alphaTest;
  };
  const Case cases[] = {
      {"key 10: depth", 0x10, 0, kPsmCt32, 0, false},
      {"key 30: depth, blend", 0x30, kAbe, kPsmCt32, 0, false},
      {"key 11: depth, S T Q, PSMCT32", 0x11, kTme, kPsmCt32, kPsmCt32, false},
      {"key 13: depth, U V, PSMT8", 0x13, kTme | kFst, kPsmCt32, kPsmT8, false},
      {"key 15: depth, fog, S T Q", 0x15, kTme | kFge, kPsmCt32, kPsmCt32, false},
      {"key 3D: depth, alpha, fog, blend, S T Q", 0x3D, kTme | kFge | kAbe, kPsmCt32, kPsmCt32, true},
      {"key 50: depth, into PSMCT16", 0x50, 0, kPsmCt16, 0, false},
  };
  constexpr auto kForms = formsOf<0x10, 0x30, 0x11, 0x13, 0x15, 0x3D, 0x50>();
  u32* words = gs.memory.words();
  for (u32 w = kTexturePage * kPageBytes / 4; w < kGsMemoryWords; ++w) words[w] = w * 0x9E3779B1u;
  ClutTable clut;
  for (u32 i = 0; i < clut.size(); ++i) clut[i] = i * 0x01030507u;

  SpanStart start{};
  start.z = 1000.0;
  start.dz = 3.0;
  start.R = 40.0f, start.G = 80.0f, start.B = 120.0f, start.A = 0x60;
  start.dR = 0.5f, start.dG = -0.25f, start.dB = 0.125f, start.dA = -0.1f;
  start.fog = 200.0f, start.dfog = 0.25f;
  start.S = 0.1f, start.dS = 1.0f / 2500.0f, start.T = 0.3f, start.dT = 1.0f / 1000.0f;
  start.Q = 1.0f, start.dQ = 1.0f / 40960.0f;
  start.U = 5.0f * 16.0f, start.dU = 1.1f * 16.0f, start.V = 30.0f * 16.0f, start.dV = 4.0f;

  double product = 1.0, least = 1e30;
  int count = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    GsPrimitive prim = kickedState(gs,
                                   {{kFrame1, frameRegister(c.frame)},
                                    {kZbuf1, kZbuf},
                                    {kScissor1, kScissor},
                                    {kTest1, kTestGequalDate | (c.alphaTest ? kAlphaTestGequal : 0)},
                                    {kAlpha1, 0 | 1 << 2 | 0 << 4 | 1 << 6},
                                    {kTex0_1, textureRegister(c.texture)}},
                                   kIip | c.prim);
    prim.clut = clut.data();
    if (pixelKeyOf(prim) != c.key || prim.constFill || prim.texFeedback || prim.fbZOverlap) {
      std::printf("%s: the state is not what the benchmark means to draw\n", c.what);
      return 0;
    }
    for (const int span : {64, 640}) {
      // Frame and depth buffer cleared: the depths an earlier case left (its
      // 640-pixel spans' rise further along a row than 64-pixel spans reach)
      // would fail GEQUAL, and most groups would end at the depth test.
      std::fill(words, words + kTexturePage * kPageBytes / 4, 0u);
      BestTime kernel, scalar;
      for (int r = 0; r < kSpanRounds; ++r) {
        kernel.time([&] { drawRows(gs, prim, kForms[i].kernelSpan, start, span); });
        scalar.time([&] { drawRows(gs, prim, kForms[i].scalarSpan, start, span); });
      }
      const double pixels = double{kWidth} * kHeight;
      const double ratio = scalar.best / kernel.best;
      std::printf("%-40s %3d-pixel spans: kernel %6.0f M pixels per second, scalar %6.0f, ratio %.2f\n", c.what, span,
                  pixels / kernel.best * 1e-6, pixels / scalar.best * 1e-6, ratio);
      product *= ratio;
      least = std::min(least, ratio);
      ++count;
    }
  }
  std::printf("span ratios: geometric mean %.2f (at least 4), least %.2f (at least 2.5)\n",
              std::pow(product, 1.0 / count), least);
  return least;
}

// The heavy scene's register writes: set-up, then the draws.
std::vector<Write> heavyScene() {
  std::vector<Write> w = {{kFrame1, frameRegister(kPsmCt32)},
                          {kZbuf1, kZbuf},
                          {kScissor1, kScissor},
                          {kTest1, u64{1} << 16 | u64{1} << 17},  // clear: ZTE, ALWAYS
                          {kPrim, static_cast<u64>(GsPrimitiveKind::kSprite)},
                          {kRgbaq, 0x00302010},
                          {kXyz2, 0},
                          {kXyz2, u64{kWidth * 16} | u64{kHeight * 16} << 16},
                          {kTest1, u64{1} << 16 | u64{2} << 17},  // GEQUAL
                          {kTex0_1, textureRegister(kPsmCt32) | u64{1} << 34},
                          {kAlpha1, 0 | 1 << 2 | 0 << 4 | 1 << 6}};
  u32 salt = 12345;
  auto next = [&salt] { return salt = salt * 1103515245u + 12345u; };
  constexpr int kTriangles = 20000, kSprites = 200;
  constexpr int kLeg = 7;  // pixels: about 25 a triangle
  for (int i = 0; i < kTriangles; ++i) {
    if (i % 100 == 0) w.push_back({kPrim, static_cast<u64>(GsPrimitiveKind::kTriangle) | kIip | kTme | kFst});
    const int x = static_cast<int>(next() >> 8) % (kWidth - kLeg), y = static_cast<int>(next() >> 8) % (kHeight - kLeg);
    const u64 z = next() >> 12;
    for (int k = 0; k < 3; ++k) {
      const int vx = x + kLeg * (k == 1), vy = y + kLeg * (k == 2);
      w.push_back({kRgbaq, next() | 0x80808080u});
      w.push_back({kUv, static_cast<u64>(vx * 16 % 4096) | static_cast<u64>(vy * 16 % 4096) << 16});
      w.push_back({kXyz2, static_cast<u64>(vx * 16) | static_cast<u64>(vy * 16) << 16 | z << 32});
    }
  }
  w.push_back({kTest1, u64{1} << 16 | u64{1} << 17});
  w.push_back({kPrim, static_cast<u64>(GsPrimitiveKind::kSprite) | kAbe});
  constexpr int kSide = 36;
  for (int i = 0; i < kSprites; ++i) {
    const int x = static_cast<int>(next() >> 8) % (kWidth - kSide), y = static_cast<int>(next() >> 8) % (kHeight - kSide);
    w.push_back({kRgbaq, (next() & 0x00FF'FFFF) | 0x6000'0000});
    w.push_back({kXyz2, static_cast<u64>(x * 16) | static_cast<u64>(y * 16) << 16});
    w.push_back({kXyz2, static_cast<u64>((x + kSide) * 16) | static_cast<u64>((y + kSide) * 16) << 16});
  }
  return w;
}

// A machine for the heavy scene with `workers` workers, which note their
// threads so that their CPU time can be read.
struct SceneMachine {
  std::unique_ptr<Gs> gs = std::make_unique<Gs>();
  std::mutex mutex;
  std::vector<platform::ThreadHandle> threads;
  BestTime time;
  double cpuSeconds = 0;   // of the workers, over the timed rounds
  double wallSeconds = 0;  // of the timed rounds
  double gsCpuSeconds = 0;  // of the thread that writes the registers, over the timed rounds
  double leastGsCpu = 1e30, leastCpu = 1e30;  // of one round
  u64 framePixels = 0;       // drawn by the first timed frame
  bool pixelsVary = false;   // a later timed frame drew another count

  explicit SceneMachine(unsigned workers) {
    gs->workers().requestedWorkers = workers;
    gs->workers().hooks.workerStarts = [this](unsigned) {
      const std::lock_guard lock(mutex);
      threads.push_back(platform::currentThreadQueryHandle());
    };
  }

  double workersCpuSeconds() {
    const std::lock_guard lock(mutex);
    double seconds = 0;
    for (const platform::ThreadHandle& t : threads) seconds += platform::threadCpuSeconds(t);
    return seconds;
  }

  void drawFrame(const std::vector<Write>& scene) {
    for (const Write& w : scene) gs->writeRegister(w.reg, w.value);
    gs->waitIdle();
  }

  // Untimed frames for kWarmUp (one at least).
  void warmUp(const std::vector<Write>& scene) {
    const auto start = std::chrono::steady_clock::now();
    do drawFrame(scene);
    while (std::chrono::steady_clock::now() - start < kWarmUp);
  }

  void timeFrame(const std::vector<Write>& scene) {
    const u64 pixelsBefore = gs->pixelCount;
    const double cpuBefore = workersCpuSeconds();
    const platform::ThreadHandle self = platform::currentThreadQueryHandle();
    const double gsBefore = platform::threadCpuSeconds(self);
    const auto start = std::chrono::steady_clock::now();
    time.time([&] { drawFrame(scene); });
    wallSeconds += secondsSince(start);
    const double gsCpu = platform::threadCpuSeconds(self) - gsBefore, cpu = workersCpuSeconds() - cpuBefore;
    gsCpuSeconds += gsCpu;
    cpuSeconds += cpu;
    leastGsCpu = std::min(leastGsCpu, gsCpu);
    leastCpu = std::min(leastCpu, cpu);
    const u64 pixels = gs->pixelCount - pixelsBefore;
    if (framePixels == 0) framePixels = pixels;
    pixelsVary = pixelsVary || pixels != framePixels;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // "spans" or "scene" runs that part alone (to profile it); "scene N" the
  // scene with N workers alone.
  const std::string_view part = argc > 1 ? argv[1] : "";
  if (part != "scene") {
    auto gs = std::make_unique<Gs>();
    gs->workers().requestedWorkers = 1;
    if (spanRatios(*gs) == 0) return 1;
  }
  if (part == "spans") return 0;

  const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
  const unsigned pool = std::min(processors - 1, 6u);
  const std::vector<Write> scene = heavyScene();
  if (argc > 2) {
    SceneMachine alone(static_cast<unsigned>(std::atoi(argv[2])));
    alone.drawFrame(scene);
    constexpr int kRounds = 4 * kSceneRounds;
    for (int r = 0; r < kRounds; ++r) alone.timeFrame(scene);
    std::printf("%u workers: %.1f frames per second; workers' CPU time a frame %.1f ms (least %.1f), GS thread's "
                "%.2f ms (least %.2f)\n",
                alone.gs->workers().workerCount(), 1 / alone.time.best, alone.cpuSeconds / kRounds * 1e3,
                alone.leastCpu * 1e3, alone.gsCpuSeconds / kRounds * 1e3, alone.leastGsCpu * 1e3);
    return 0;
  }
  SceneMachine machines[2] = {SceneMachine(1), SceneMachine(pool)};
  for (int r = 0; r < kSceneRounds; ++r) {
    for (SceneMachine& m : machines) {
      m.warmUp(scene);
      m.timeFrame(scene);
    }
  }
  const u64 pixels[2] = {machines[0].framePixels, machines[1].framePixels};
  const bool equal = pixels[0] == pixels[1] && !machines[0].pixelsVary && !machines[1].pixelsVary;
  const double screens = static_cast<double>(pixels[0]) / (double{kWidth} * kHeight);
  std::printf("heavy scene (%.2f screens a frame): 1 worker %.1f frames per second, %u workers %.1f, ratio %.2f "
              "(at least %.1f); pixels a frame %llu and %llu%s\n",
              screens, 1 / machines[0].time.best, pool, 1 / machines[1].time.best,
              machines[0].time.best / machines[1].time.best, 0.7 * pool, static_cast<unsigned long long>(pixels[0]),
              static_cast<unsigned long long>(pixels[1]), equal ? " (equal in every frame)" : " (DIFFERENT)");
  // The least round beside the mean: the first rounds still fault in the
  // room of batches that later rounds reuse, and a busy machine stretches
  // some rounds.
  std::printf("workers' CPU time a frame (spinning included): 1 worker %.1f ms (least %.1f), %u workers %.1f ms "
              "(least %.1f), on %.2f processors on average\n",
              machines[0].cpuSeconds / kSceneRounds * 1e3, machines[0].leastCpu * 1e3, pool,
              machines[1].cpuSeconds / kSceneRounds * 1e3, machines[1].leastCpu * 1e3,
              machines[1].cpuSeconds / machines[1].wallSeconds);
  std::printf("GS thread's CPU time a frame: 1 worker %.2f ms (least %.2f), %u workers %.2f ms (least %.2f)\n",
              machines[0].gsCpuSeconds / kSceneRounds * 1e3, machines[0].leastGsCpu * 1e3, pool,
              machines[1].gsCpuSeconds / kSceneRounds * 1e3, machines[1].leastGsCpu * 1e3);
  return equal ? 0 : 1;
}
