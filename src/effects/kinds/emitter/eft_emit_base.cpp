#include "effects/kinds/emitter/eft_emit_base.h"

#include <algorithm>

#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/core/task_scheduler.h"

namespace Ov {

tEftEmitBase::tEftEmitBase(const cEftParam& block, cEftGroup* owner, PrimJob job)
    : tEftBase(block, owner), emitDuration(EmitPart(block).emitDuration), primJob(job) {
  const std::uint16_t poolSize = EmitPart(block).poolSize;
  for (std::uint16_t i = 0; i < poolSize; ++i) freeSlots.push_back(i);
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

void tEftEmitBase::RunPrimJobs(void* object, ItemRange items) {
  auto* emitter = static_cast<tEftEmitBase*>(object);
  emitter->primJob(emitter->live.data() + items.first, items.count);
}

void tEftEmitBase::updateSequential() {
  if (isIdle()) return;
  if (!live.empty() && primJob) {
    sTask* scheduler = sTask::Instance();
    const auto count = static_cast<std::uint32_t>(live.size());
    if (scheduler) {
      for (std::uint32_t first = 0; first < count; first += kPrimsPerJob)
        scheduler->addJob(this, &RunPrimJobs, first, std::min(kPrimsPerJob, count - first));
      scheduler->runJobs(layer < sTask::kLayerCount && !scheduler->layerInfo(layer).parallel);
    } else {
      RunPrimJobs(this, {0, count});
    }
  }
  for (const auto& instance : instances) instance->liveCount.store(0, std::memory_order_relaxed);
  // Retire in one pass, keeping launch order. Primitives of one instance mostly come in runs: each
  // run's count goes to its instance in one atomic add.
  std::size_t kept = 0;
  cEftInsBase* runOwner = nullptr;
  std::int32_t runCount = 0;
  for (cEftPrimBase* prim : live) {
    if (prim->inUse()) {
      if (prim->instance != runOwner) {
        if (runOwner) runOwner->liveCount.fetch_add(runCount, std::memory_order_relaxed);
        runOwner = prim->instance;
        runCount = 0;
      }
      ++runCount;
      live[kept++] = prim;
    } else {
      freeSlots.push_back(prim->poolIndex());
    }
  }
  if (runOwner) runOwner->liveCount.fetch_add(runCount, std::memory_order_relaxed);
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

std::uint32_t tEftEmitBase::launch(cEftInsBase* instance) {
  std::uint32_t launched = 0;
  for (std::uint32_t i = 0, count = getEmitParam().emitCount; i < count && !freeSlots.empty(); ++i) {
    cEftPrimBase* prim = getPrim(freeSlots.front());
    if (!prim || !prim->spawn(instance)) break;
    live.push_back(prim);
    freeSlots.pop_front();
    ++launched;
  }
  return launched;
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
