/*
 * Samples registered threads from one background thread. Each registered thread gets a record with
 * a preallocated sample buffer. The first registration starts the sampler, which wakes every
 * millisecond and, while samplingActive is set, stores each registered thread's current
 * instruction address. The mutex guards the record list and each record's samples and count across
 * registration, sampling and reading. The report stops the sampler first, then groups the samples
 * by thread name and symbolizes them. The free functions forward to one process-wide profiler,
 * whose enabled state and start frame come from VELMIRE_SAMPLE, read once.
 */
#include "port/sample_profiler.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/thread_sampling.h"

namespace {

constexpr const char* kSampleVariable = "VELMIRE_SAMPLE";
constexpr auto kSamplePeriod = std::chrono::milliseconds(1);

}  // namespace

SampleProfiler::SampleProfiler(bool enabled, size_t capacity) : enabled_(enabled), capacity_(capacity) {}

SampleProfiler::~SampleProfiler() { stop(); }

void SampleProfiler::profileThisThread(std::string name) {
  if (!enabled_) return;
  auto record = std::make_unique<ProfiledThread>();
  record->handle = platform::currentThreadSampleHandle();
  record->name = std::move(name);
  // The buffer is filled to capacity here, before the lock is taken, so the sampler only writes
  // into memory that already exists.
  record->samples.assign(capacity_, 0);
  const std::lock_guard lock(profilerMutex);
  profiledThreads.push_back(std::move(record));
  // Once stop has set samplerStop, later registrations are still recorded but no new sampler
  // starts.
  if (!sampler_.joinable() && !samplerStop.load()) sampler_ = std::thread([this] { samplerLoop(); });
}

void SampleProfiler::samplerLoop() {
  // Started by a thread that may be pinned to one CPU, whose restriction the
  // sampler may have inherited: it must not share that CPU.
  platform::useProcessCpus();
  const platform::MillisecondTimer timer;
  while (!samplerStop.load()) {
    std::this_thread::sleep_for(kSamplePeriod);
    if (!samplingActive.load()) continue;
    const std::lock_guard lock(profilerMutex);
    for (const std::unique_ptr<ProfiledThread>& thread : profiledThreads) {
      // A full buffer stops sampling for that thread while the others go on, so count never passes
      // the buffer size.
      if (thread->count >= thread->samples.size()) continue;
      u64 address = 0;
      if (platform::sampleInstructionAddress(thread->handle, address)) thread->samples[thread->count++] = address;
    }
  }
}

void SampleProfiler::stop() {
  samplerStop.store(true);
  if (sampler_.joinable()) sampler_.join();
}

SamplesByName groupSamples(const std::vector<std::unique_ptr<ProfiledThread>>& threads) {
  SamplesByName out;
  for (const std::unique_ptr<ProfiledThread>& thread : threads) {
    if (thread->count == 0) continue;
    std::map<u64, u64>& addresses = out[thread->name];
    for (u64 i = 0; i < thread->count; ++i) ++addresses[thread->samples[i]];
  }
  return out;
}

SamplesByName SampleProfiler::samplesByName() const {
  const std::lock_guard lock(profilerMutex);
  return groupSamples(profiledThreads);
}

u64 SampleProfiler::samplesTaken() const {
  const std::lock_guard lock(profilerMutex);
  u64 total = 0;
  for (const std::unique_ptr<ProfiledThread>& thread : profiledThreads) total += thread->count;
  return total;
}

void SampleProfiler::writeProfileReport(std::FILE* out) {
  // The first report's stop joins the sampler, so any later call writes nothing.
  if (!enabled_ || !sampler_.joinable()) return;
  stop();
  platform::SymbolTable symbols;
  writeSampleReport(out, samplesByName(), [&symbols](u64 address) { return symbols.lookup(address); });
}

bool profilingEnabled() {
  static const bool enabled = std::getenv(kSampleVariable) != nullptr;
  return enabled;
}

u64 parseSampleFrame(std::string_view value) {
  u64 frame = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frame);
  // Examples: "300" gives 300, "" or "abc" gives 0, and "99999999999999999999" gives the largest
  // u64.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<u64>::max();
  return ec == std::errc() ? frame : 0;
}

u64 samplingStartFrame() {
  static const u64 frame = [] {
    const char* value = std::getenv(kSampleVariable);
    return profilingEnabled() && value != nullptr ? parseSampleFrame(value) : std::numeric_limits<u64>::max();
  }();
  return frame;
}

SampleProfiler& processProfiler() {
  static SampleProfiler profiler(profilingEnabled());
  return profiler;
}

void profileThisThread(std::string name) { processProfiler().profileThisThread(std::move(name)); }
std::atomic<bool>& samplingActive() { return processProfiler().samplingActive; }
void writeProfileReport(std::FILE* out) { processProfiler().writeProfileReport(out); }
