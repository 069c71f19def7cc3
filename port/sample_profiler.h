#pragma once
// The sampling profiler: where the port's own threads spend their time,
// without instrumenting the code. With VELMIRE_SAMPLE set, every thread that
// registers is interrupted about once a millisecond by a sampler thread that
// stores the instruction address it stood at; the stop report prints, per
// thread name, the functions and lines with the largest share. Without the
// variable nothing registers, no thread starts and the report prints nothing.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/types.h"
#include "platform/threads.h"
#include "port/sample_report.h"

// Samples kept per thread: about 70 minutes at one a millisecond (32 MiB).
inline constexpr size_t kSampleCapacity = 4'194'304;

struct ProfiledThread {
  platform::ThreadHandle handle;
  std::string name;          // several threads may share one
  std::vector<u64> samples;  // instruction addresses; allocated whole at registration
  u64 count = 0;             // samples taken; sampling stops when the buffer is full
};

// The stored samples of the threads, per name; names without samples are absent.
SamplesByName groupSamples(const std::vector<std::unique_ptr<ProfiledThread>>& threads);

class SampleProfiler {
public:
  explicit SampleProfiler(bool enabled, size_t capacity = kSampleCapacity);
  ~SampleProfiler();  // stops the sampler thread
  SampleProfiler(const SampleProfiler&) = delete;
  SampleProfiler& operator=(const SampleProfiler&) = delete;

  bool enabled() const { return enabled_; }

  // When enabled: registers the calling thread under `name` and starts the
  // sampler thread if it is not running.
  void profileThisThread(std::string name);

  // When enabled and the sampler runs: stops it and writes the report, with
  // the process's symbols, to `out`.
  void writeProfileReport(std::FILE* out);

  // Ends the sampler thread, if it runs; the samples stay.
  void stop();
  // The samples taken so far, per name; names without samples are absent.
  SamplesByName samplesByName() const;
  u64 samplesTaken() const;

  // Samples are taken only while this is set.
  std::atomic<bool> samplingActive = false;

private:
  void samplerLoop();

  const bool enabled_;
  const size_t capacity_;
  mutable std::mutex profilerMutex;  // the list, every record's samples and count
  std::vector<std::unique_ptr<ProfiledThread>> profiledThreads;  // registration order
  std::thread sampler_;
  std::atomic<bool> samplerStop = false;
};

// Whether VELMIRE_SAMPLE is set (any value), read once per process.
bool profilingEnabled();

// The first frame to sample from VELMIRE_SAMPLE's value: its leading decimal
// digits (0 when there are none, the largest number when they overflow).
u64 parseSampleFrame(std::string_view value);
// From the environment, read once: the largest number without VELMIRE_SAMPLE.
u64 samplingStartFrame();

// The process's profiler, enabled by the environment.
SampleProfiler& processProfiler();
void profileThisThread(std::string name);
std::atomic<bool>& samplingActive();
void writeProfileReport(std::FILE* out);
