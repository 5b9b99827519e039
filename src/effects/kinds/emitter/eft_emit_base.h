#pragma once

// The task of the emitter kinds (PARTICLE, SPIRAL, ELECT, SPARK): a fixed pool of primitives, one or
// more instances that emit into it, and the per-frame update of every live primitive as range jobs.
// A kind makes its pool in its constructor and binds every primitive in index order.
//
// Threads: update (a job) and updateSequential (game thread) alone change the instances, `live` and
// `freeSlots`; primitive jobs touch only their primitives and count lives with atomics.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "effects/kinds/emitter/eft_ins_base.h"
#include "effects/kinds/emitter/eft_prim_base.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/job_work.h"

namespace Ov {

class tEftEmitBase : public tEftBase {
 public:
  // Updates a run of live primitives: the kind walks them itself, so its per-primitive step needs no
  // call through a pointer.
  using PrimJob = void (*)(cEftPrimBase* const* primitives, std::uint32_t count);
  // Live primitives per queued range job.
  static constexpr std::uint32_t kPrimsPerJob = 256;

  tEftEmitBase(const cEftParam& block, cEftGroup* owner, PrimJob job);
  // Deletes the instances (each leaves the group it served), then leaves the own group.
  ~tEftEmitBase() override;

  void init() override;
  void update() override;
  void updateSequential() override;
  bool isEmitter() const override { return true; }
  void stop() override;
  void detach(cEftGroup* from) override;

  // Frames an instance emits after its start; -1 without end.
  virtual std::int32_t emissionLife() const = 0;
  const cEftEmitPart& getEmitParam() const { return EmitPart(param); }
  // The visibility test; kinds launch primitives after it answers true (launch()).
  virtual bool emit(cEftInsBase* instance);
  virtual cEftPrimBase* getPrim(std::uint16_t index) = 0;
  virtual std::unique_ptr<cEftInsBase> newInstance(cEftGroup* target);

  // Serves `target` too (a shared emitter); false once the emitter is done.
  bool joinGroup(cEftGroup* target) override;
  // The pool discipline: up to emitCount idle primitives spawned at `instance`; how many launched.
  std::uint32_t launch(cEftInsBase* instance);

  std::int16_t emitDuration;
  PrimJob primJob;
  std::vector<cEftPrimBase*> live;
  std::deque<std::uint16_t> freeSlots;  // taken from the front, returned to the back
  std::vector<std::unique_ptr<cEftInsBase>> instances;

 private:
  static void RunPrimJobs(void* object, ItemRange items);
};

}  // namespace Ov
