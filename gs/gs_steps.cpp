// Batches and steps: closing the open draw batch and the pending steps, the
// hazard checks that decide whether a step may run at once, and the hand-over
// to the GS workers.
#include <algorithm>
#include <chrono>
#include <utility>

#include "gs/gs.h"

namespace {

// Steps pending at once before they are closed into a batch.
constexpr size_t kMaxPendingSteps = 1024;

bool anyOverlap(std::span<const BlockRange> a, std::span<const BlockRange> b) {
  for (const BlockRange x : a) {
    for (const BlockRange y : b) {
      if (blockRangesConflict(x, y)) return true;
    }
  }
  return false;
}

}  // namespace

void Gs::flushDraws() {
  gpuClutLoads = 0;
  if (openBatch.empty()) return;
  ++batchCount;
  if (drawSink) {
    drawSink(openBatch);
  } else if (renderer_) {
    renderer_->draw(openBatch.records);
  } else {
    std::unique_ptr<GsBatch> batch = scheduler_->spareBatch();
    // The open batch takes the spare's room, at least that of a batch handed
    // to waiting workers: a list that grows while records come in moves them
    // and faults in fresh pages on the GS thread. Its kicks go into blocks
    // that batches taken back as spares gave up.
    std::swap(batch->records, openBatch.records);
    std::swap(batch->bands, openBatch.bands);
    openBatch.records.pool = &kickBlocks_;
    openBatch.bands.reserve(GsDrawBatch::kHungryRecords);
    batch->inRecordOrder = openBatch.readsAcrossBands;
    batch->cluts = std::move(openBatch.cluts);
    batch->reads = std::move(open_.reads);
    batch->targets = std::move(open_.targets);
    batch->depends = openDepends_;
    fenceStreamedRecords();
    submitBatch(std::move(batch));
  }
  openDepends_ = 0;
  openBatch.clear();
  openBatch.records.streamed = !drawSink && !renderer_;
  open_.clear();
  // The next kick starts a new batch and decodes afresh.
  stateDirty = true;
}

void Gs::flushSteps() {
  if (steps_.empty()) return;
  std::unique_ptr<GsBatch> batch = scheduler_->spareBatch();
  batch->step = [steps = std::move(steps_)] {
    for (const GsStep& step : steps) step();
  };
  batch->reads = std::move(stepReads_);
  batch->targets = anyLayoutTargets(stepWrites_);
  batch->depends = stepDepends_;
  steps_.clear();
  stepReads_.clear();
  stepWrites_.clear();
  stepDepends_ = 0;
  submitBatch(std::move(batch));
  if (clutStepQueued) {
    // Later CLUT loads and the primitives using this one wait for the batch.
    clutBarrier = scheduler_->submitted();
    clutStepQueued = false;
  }
}

void Gs::queueStep(GsStep step, std::span<const BlockRange> reads, std::span<const BlockRange> writes) {
  const std::vector<GsTarget> targets = anyLayoutTargets(writes);
  const bool conflicts = batchConflicts(open_, reads, targets);
  flushDraws();
  stepDepends_ = std::max({stepDepends_, scheduler_->dependency(reads, targets),
                           conflicts ? scheduler_->submitted() : 0});
  steps_.push_back(std::move(step));
  stepReads_.insert(stepReads_.end(), reads.begin(), reads.end());
  stepWrites_.insert(stepWrites_.end(), writes.begin(), writes.end());
  if (steps_.size() >= kMaxPendingSteps) flushSteps();
}

bool Gs::mustDefer(std::span<const BlockRange> reads, std::span<const BlockRange> writes) {
  const std::vector<GsTarget> targets = anyLayoutTargets(writes);
  if (batchConflicts(open_, reads, targets)) return true;
  if (anyOverlap(stepWrites_, reads) || anyOverlap(writes, stepReads_) || anyOverlap(writes, stepWrites_)) {
    return true;
  }
  return scheduler_->retired() < scheduler_->dependency(reads, targets);
}

void Gs::runOrQueueStep(GsStep step, std::span<const BlockRange> reads, std::span<const BlockRange> writes) {
  if (mustDefer(reads, writes)) {
    queueStep(std::move(step), reads, writes);
  } else {
    step();
  }
}

void Gs::queueClutStep(GsStep step, BlockRange reads) {
  clutStepQueued = true;
  if (scheduler_->retired() < clutBarrier) stepDepends_ = std::max(stepDepends_, clutBarrier);
  queueStep(std::move(step), {&reads, 1}, {});
}

void Gs::submitBatch(std::unique_ptr<GsBatch> batch) {
  if (batch->depends > scheduler_->retired()) ++dependentBatches;
  if (batch->step) ++stepBatches;
  // The next kick decodes afresh. The in-flight batch that the last draw
  // state waits for stays known without asking the workers' lists, which
  // they lock at each retirement: it is this batch when this one meets what
  // the state reads or writes, else the one it was.
  if (hazardKeyValid_ && hazardKey_.with([&](std::span<const BlockRange> r, std::span<const GsTarget> w) {
        return batchConflicts(batch->reads, batch->targets, r, w);
      })) {
    hazardDependency_ = scheduler_->submitted() + 1;
  }
  stateDirty = true;
  const u64 waitedBefore = scheduler_->backpressureNs;
  scheduler_->submit(std::move(batch));
  backpressureTime += scheduler_->backpressureNs - waitedBefore;
}

void Gs::waitIdle() {
  const auto start = std::chrono::steady_clock::now();
  flushDraws();
  flushSteps();
  scheduler_->waitIdle();
  pixelCount = scheduler_->pixelCount;
  workerDrawTime = scheduler_->workerDrawNs;
  stepTime = scheduler_->stepNs;
  idleWaitTime += static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}
