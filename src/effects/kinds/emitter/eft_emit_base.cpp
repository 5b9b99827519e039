#include "effects/kinds/emitter/eft_emit_base.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/core/task_scheduler.h"

namespace Ov {

tEftEmitBase::tEftEmitBase(const cEftParam& block, cEftGroup* owner, PrimJob job, SortingPrimJob sortingJob)
    : tEftBase(block, owner),
      emitDuration(EmitPart(block).emitDuration),
      primJob(job),
      sortingJob(sortingJob) {
  const std::uint16_t poolSize = EmitPart(block).poolSize;
  for (std::uint16_t i = 0; i < poolSize; ++i) freeSlots.push_back(i);
  for (int i = 0; i < 3; ++i) slotStarts[i].prepare(block.slots[i]);
}

tEftEmitBase::~tEftEmitBase() { instances.clear(); }

void tEftEmitBase::init() { instances.push_back(newInstance(group)); }

std::unique_ptr<cEftInsBase> tEftEmitBase::newInstance(cEftGroup* target) {
  return std::make_unique<cEftInsBase>(this, target);
}

void tEftEmitBase::update() {
  tEftBase::update();
  if (isIdle()) return;
  for (auto it = instances.begin(); it != instances.end();) {
    cEftInsBase& instance = **it;
    if (instance.step()) {
      instance.emissionStep();
      ++it;
    } else if (instance.liveCount.load(std::memory_order_relaxed) == 0) {
      it = instances.erase(it);
    } else {
      ++it;
    }
  }
  if (instances.empty() && phase < kFadeOut) phase = kFadeOut;
}

namespace {

// Sorts a range of live primitives: kept ones to its front in launch order, the pool slots of the others
// to `retired` in the same order, with the kept ones counted into their instances.
std::pair<std::uint32_t, std::uint32_t> SortRange(cEftPrimBase** prims, std::uint32_t count,
                                                  std::uint16_t* retired) {
  std::uint32_t kept = 0, gone = 0;
  cLiveRuns runs;
  for (std::uint32_t i = 0; i < count; ++i) {
    cEftPrimBase* prim = prims[i];
    if (!prim->inUse()) {
      retired[gone++] = prim->poolIndex();
      continue;
    }
    runs.add(prim->instance);
    prims[kept++] = prim;
  }
  runs.flush();
  return {kept, gone};
}

}  // namespace

// items: the job's place among the ranges (first) and the range's length (count).
void tEftEmitBase::RunPrimJobs(void* object, ItemRange items) {
  auto* emitter = static_cast<tEftEmitBase*>(object);
  const std::uint32_t job = items.first;
  cRangeResult& range = emitter->ranges_[job];
  cEftPrimBase** prims = emitter->live.data() + range.first;
  std::uint16_t* retired = emitter->retired_.data() + range.first;
  std::pair<std::uint32_t, std::uint32_t> sorted;
  if (emitter->sortingJob) {
    sorted = emitter->sortingJob(*emitter, prims, items.count, retired, job);
  } else {
    emitter->primJob(prims, items.count);
    // Sorted while the primitives are still in this core's cache.
    sorted = SortRange(prims, items.count, retired);
  }
  const auto [kept, gone] = sorted;
  range.kept = kept;
  range.retired = gone;
  if (kept != 0) emitter->keptRange(job, prims, kept);
  if (emitter->finishInJob_ && emitter->jobsLeft_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    emitter->finishSequential();
}

void tEftEmitBase::sortWhole() {
  const auto count = static_cast<std::uint32_t>(live.size());
  if (count == 0) return;
  const auto [kept, gone] = SortRange(live.data(), count, retired_.data());
  ranges_.push_back({0, kept, gone});
}

void tEftEmitBase::RetireJob(void* object, ItemRange) {
  auto* emitter = static_cast<tEftEmitBase*>(object);
  emitter->sortWhole();
  emitter->finishSequential();
}

void tEftEmitBase::keptRange(std::uint32_t, cEftPrimBase* const*, std::uint32_t) {}

void tEftEmitBase::updateSequential() {
  if (isIdle()) {
    rangeLengths_.clear();
    return;
  }
  for (const auto& instance : instances) instance->liveCount.store(0, std::memory_order_relaxed);
  const auto count = static_cast<std::uint32_t>(live.size());
  retired_.resize(count);
  ranges_.clear();
  sTask* scheduler = sTask::Instance();
  // Shared, the jobs finish the emitter themselves (see above).
  finishInJob_ = scheduler && scheduler->sequentialJobsShared();
  if (!primJob) {
    rangeLengths_.clear();
    // Nothing to update here (the kind did it in its update job): one pass retires, as a job of its
    // own where that runs beside the others.
    if (finishInJob_ && count != 0) {
      scheduler->addJob(this, &RetireJob, 0, 1);
      scheduler->deferSequentialJobs(this, nullptr);
      return;
    }
    sortWhole();
    finishSequential();
    return;
  }
  if (rangeLengths_.empty()) {
    for (std::uint32_t first = 0; first < count; first += kPrimsPerJob)
      rangeLengths_.push_back(std::min(kPrimsPerJob, count - first));
  }
  ranges_.resize(rangeLengths_.size());
  std::uint32_t first = 0;
  for (std::size_t job = 0; job < ranges_.size(); ++job) {
    ranges_[job] = {first, 0, 0};
    first += rangeLengths_[job];
  }
  rangeLengths_.clear();
  jobsLeft_.store(std::uint32_t(ranges_.size()), std::memory_order_relaxed);
  for (std::uint32_t job = 0; job < ranges_.size(); ++job) {
    const std::uint32_t end = job + 1 < ranges_.size() ? ranges_[job + 1].first : count;
    const std::uint32_t n = end - ranges_[job].first;
    if (scheduler) {
      scheduler->addJob(this, &RunPrimJobs, job, n);
    } else {
      RunPrimJobs(this, {job, n});
    }
  }
  if (scheduler && count != 0) {
    if (scheduler->deferSequentialJobs(this, finishInJob_ ? nullptr : &FinishSequential)) return;
    scheduler->runJobs(layer < sTask::kLayerCount && !scheduler->layerInfo(layer).parallel);
  }
  if (finishInJob_ && count != 0) return;
  finishSequential();
}

void tEftEmitBase::finishSequential() {
  // The sorted ranges joined in order: kept primitives keep their launch order, and the retired slots
  // go back to the pool in the order their primitives stood in.
  std::size_t kept = 0;
  for (const cRangeResult& range : ranges_) {
    const std::size_t first = range.first;
    if (kept != first)
      std::copy_n(live.begin() + std::ptrdiff_t(first), range.kept, live.begin() + std::ptrdiff_t(kept));
    kept += range.kept;
    freeSlots.insert(freeSlots.end(), retired_.begin() + std::ptrdiff_t(first),
                     retired_.begin() + std::ptrdiff_t(first + range.retired));
  }
  live.resize(kept);
  if (phase <= kFadeOut) {
    const bool allStopping = std::all_of(instances.begin(), instances.end(), [](const auto& instance) {
      return instance->phase == cEftInsBase::kStopping;
    });
    phase = allStopping ? kFadeOut : kKeep;
  }
  if (phase == kFadeOut) {
    const std::uint16_t poolSize = getEmitParam().poolSize;
    for (std::uint16_t i = 0; i < poolSize; ++i) {
      const cEftPrimBase* prim = getPrim(i);
      if (prim && prim->inUse()) return;
    }
    phase = kDone;
  }
  if (phase == kDone) end();
}

void tEftEmitBase::stop() {
  if (phase == kWaiting)
    phase = kDone;
  else if (phase != kDone)
    phase = kFadeOut;
  for (const auto& instance : instances) instance->phase = phase;
  for (cEftPrimBase* prim : live) {
    if (prim->keep < 0 && prim->inUse()) prim->phase = phase;
  }
}

void tEftEmitBase::detach(cEftGroup* from) {
  for (const auto& instance : instances) {
    if (instance->group == from) instance->group = nullptr;
  }
  tEftBase::detach(from);
}

bool tEftEmitBase::emit(cEftInsBase* instance) {
  if (!instance->followsParent()) instance->updateMatrix();
  const float radius = getEmitParam().cullRadius;
  if (radius < 0.0f) return true;
  tCamera* camera = findCamera();
  return !camera || camera->cullSphere(instance->matrix.translation(), radius) == 0;
}

bool tEftEmitBase::joinGroup(cEftGroup* target) {
  if (phase == kDone) return false;
  instances.push_back(newInstance(target));
  target->tasks.push_back(this);
  target->parent = group;
  if (group && std::find(group->children.begin(), group->children.end(), target) == group->children.end())
    group->children.push_back(target);
  return true;
}

}  // namespace Ov
