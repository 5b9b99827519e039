#pragma once

// The task of the emitter kinds (PARTICLE, SPIRAL, ELECT, SPARK): a fixed pool of primitives, one or
// more instances that emit into it, and the per-frame update of every live primitive as range jobs.
// A kind makes its pool in its constructor and binds every primitive in index order.
//
// Threads: update (a job), updateSequential (game thread) and finishSequential (see below) alone change
// the instances, `live` and `freeSlots`; primitive jobs touch only their primitives, count lives with atomics
// and sort their own range of `live` (kept first) for finishSequential to join.
//
// The sequential phase queues the primitive jobs of every emitter of a layer into one batch (the
// scheduler's deferSequentialJobs): each emitter's retiring, phase and end follow in finishSequential.
// Where the batch runs on several threads, the emitter's last job to end calls it, on its own thread
// (an emitter whose primitives its update job already stepped has one job: the retiring); otherwise the
// calling thread calls it in task order once the batch is done. On one thread the jobs run in queue
// order, so every draw from the random pool comes in the same order as with a batch per emitter.
// finishSequential touches only its emitter.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "effects/kinds/emitter/eft_ins_base.h"
#include "effects/kinds/emitter/eft_prim_base.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/job_work.h"

namespace Ov {

// Counts kept primitives into their instances' liveCount. Primitives of one instance mostly come in
// runs: each run's count goes to its instance in one atomic add.
class cLiveRuns {
 public:
  // Counts `n` live primitives of `instance`.
  void add(cEftInsBase* instance, std::int32_t n = 1) {
    if (instance != owner_) {
      flush();
      owner_ = instance;
    }
    count_ += n;
  }
  void flush() {
    if (owner_) owner_->liveCount.fetch_add(count_, std::memory_order_relaxed);
    count_ = 0;
  }

 private:
  cEftInsBase* owner_ = nullptr;
  std::int32_t count_ = 0;
};

class tEftEmitBase : public tEftBase {
 public:
  // Updates a run of live primitives: the kind walks them itself, so its per-primitive step needs no
  // call through a pointer.
  using PrimJob = void (*)(cEftPrimBase* const* primitives, std::uint32_t count);
  // A PrimJob that also retires in the same pass, while each primitive is at hand: the kept ones to the
  // front of `primitives` in order (their counts through cLiveRuns), the pool slots of the others to
  // `retired` in order. `job` is the range's place among the update's ranges; `emitter` owns them, so
  // that the job need not read it from a primitive's record. Answers how many were kept and how many
  // retired.
  using SortingPrimJob = std::pair<std::uint32_t, std::uint32_t> (*)(tEftEmitBase& emitter,
                                                                     cEftPrimBase** primitives,
                                                                     std::uint32_t count,
                                                                     std::uint16_t* retired,
                                                                     std::uint32_t job);
  // Live primitives per queued range job (at most, where the kind sets the ranges).
  static constexpr std::uint32_t kPrimsPerJob = 256;

  tEftEmitBase(const cEftParam& block, cEftGroup* owner, PrimJob job, SortingPrimJob sortingJob = nullptr);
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

  // The rest of updateSequential once the primitive jobs are done: lives counted, the done primitives
  // retired, the emitter's phase and end. Kinds that override it call it first.
  virtual void finishSequential();

  // Serves `target` too (a shared emitter); false once the emitter is done.
  bool joinGroup(cEftGroup* target) override;
  // The pool discipline: up to emitCount idle primitives spawned at `instance`; how many launched.
  std::uint32_t launch(cEftInsBase* instance) {
    return launchEach([this](std::uint16_t slot) { return getPrim(slot); },
                      [instance](cEftPrimBase* prim) { return prim->spawn(instance); });
  }

  std::int16_t emitDuration;
  PrimJob primJob;
  // Runs instead of primJob and the base's retiring pass where set.
  SortingPrimJob sortingJob;
  std::vector<cEftPrimBase*> live;
  std::deque<std::uint16_t> freeSlots;  // taken from the front, returned to the back
  // How a spawn starts each texture slot of the block.
  std::array<cSlotStart, 3> slotStarts;
  std::vector<std::unique_ptr<cEftInsBase>> instances;

 protected:
  // What one primitive job leaves for finishSequential: its range of `live` starts with the kept
  // primitives (in order), and the pool slots it retired wait at the same place of `retired_`.
  struct cRangeResult {
    std::uint32_t first = 0;  // in `live`
    std::uint32_t kept = 0;
    std::uint32_t retired = 0;
  };
  // A primitive job's own work after the update and the sort: `kept` primitives from `prims` on, all in
  // use. The base has none.
  virtual void keptRange(std::uint32_t job, cEftPrimBase* const* prims, std::uint32_t kept);
  // launch() through the kind's own look-up of a pool slot (`primAt`: null past the pool) and spawn
  // (`spawn`: false for a primitive in use), which a kind that knows its records makes without a call
  // through a pointer. A kind whose spawns write only part of a record names it (`fetchBytes` bytes from
  // `fetchFrom` on) for the records asked for ahead; 0 bytes: the whole record.
  template <class PrimAt, class Spawn>
  std::uint32_t launchEach(PrimAt&& primAt, Spawn&& spawn, std::ptrdiff_t fetchFrom = 0,
                           std::ptrdiff_t fetchBytes = 0);
  // How many jobs the last sequential update queued.
  std::uint32_t rangeJobCount() const { return std::uint32_t(ranges_.size()); }
  // The lengths of the ranges of `live` the next sequential update's jobs take, in order, each at most
  // kPrimsPerJob and together all of `live`; left empty, every range but the last has kPrimsPerJob.
  std::vector<std::uint32_t> rangeLengths_;

 private:
  // Launches fill primitives that have sat idle since they retired, long gone from the caches, and
  // whose slots come in no order the hardware could follow: each launch asks for a record at least
  // kLaunchAhead launches ahead, the lines a launch writes, for writing.
  static constexpr std::uint32_t kLaunchAhead = 4;
  static constexpr std::ptrdiff_t kBytesAhead = 12 * 1024;
  static constexpr std::ptrdiff_t kMostPrefetchedBytes = 1024;
  static void PrefetchRecord(const cEftPrimBase* prim, std::ptrdiff_t from, std::ptrdiff_t bytes) {
    if (!prim) return;
    const auto at = reinterpret_cast<std::uintptr_t>(prim) + std::uintptr_t(from);
    const auto first = at & ~std::uintptr_t(63);
    const auto end = at + std::uintptr_t(bytes);
    for (std::uintptr_t line = first; line < end; line += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
  }

  static void RunPrimJobs(void* object, ItemRange items);
  static void FinishSequential(void* object) { static_cast<tEftEmitBase*>(object)->finishSequential(); }
  // The retiring of an emitter without primitive jobs, as a job.
  static void RetireJob(void* object, ItemRange items);
  // Sorts all of `live` in one range.
  void sortWhole();

  std::vector<cRangeResult> ranges_;
  // Where the jobs finish: the count of this update's jobs still running (the one that ends it calls
  // finishSequential).
  std::atomic<std::uint32_t> jobsLeft_{0};
  bool finishInJob_ = false;
  std::vector<std::uint16_t> retired_;
};

template <class PrimAt, class Spawn>
std::uint32_t tEftEmitBase::launchEach(PrimAt&& primAt, Spawn&& spawn, std::ptrdiff_t fetchFrom,
                                       std::ptrdiff_t fetchBytes) {
  const std::uint32_t count = getEmitParam().emitCount;
  if (count == 0 || freeSlots.empty()) return 0;
  // Where the pool is an array, a record's size is the distance between two neighbours; any other
  // pool has the first line of its records fetched.
  std::ptrdiff_t bytes = fetchBytes > 0 ? fetchBytes : 64;
  if (fetchBytes <= 0 && getEmitParam().poolSize >= 2) {
    const auto first = reinterpret_cast<std::uintptr_t>(primAt(std::uint16_t(0)));
    const auto second = reinterpret_cast<std::uintptr_t>(primAt(std::uint16_t(1)));
    const auto apart = first && second ? static_cast<std::ptrdiff_t>(second - first) : 0;
    if (apart > 0 && apart <= kMostPrefetchedBytes) bytes = apart;
  }
  // A miss holds up the launches once it is the oldest work still waiting, and misses asked for together
  // wait together: records are asked for about kBytesAhead ahead (a frame's small ones all at once).
  const std::size_t ahead = std::max<std::size_t>(kLaunchAhead, std::size_t(kBytesAhead / bytes));
  const std::size_t asked = std::min<std::size_t>(ahead, std::min<std::size_t>(count, freeSlots.size()));
  for (std::size_t i = 0; i < asked; ++i) PrefetchRecord(primAt(freeSlots[i]), fetchFrom, bytes);
  std::uint32_t launched = 0;
  for (std::uint32_t i = 0; i < count && !freeSlots.empty(); ++i) {
    if (i + ahead < count && ahead < freeSlots.size())
      PrefetchRecord(primAt(freeSlots[ahead]), fetchFrom, bytes);
    cEftPrimBase* prim = primAt(freeSlots.front());
    if (!prim || !spawn(prim)) break;
    live.push_back(prim);
    freeSlots.pop_front();
    ++launched;
  }
  return launched;
}

}  // namespace Ov
