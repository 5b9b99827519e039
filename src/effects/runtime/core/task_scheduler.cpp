#include "effects/runtime/core/task_scheduler.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/timer.h"

namespace Ov {
namespace {

sTask* gTask = nullptr;

using Clock = std::chrono::steady_clock;

float FrameDelta() {
  sTimer* timer = sTimer::Instance();
  return timer ? timer->frameDelta() : 1.0f;
}

// The first index from `i` on, below `count`, whose calls byte has `bit`, or `count`. Eight bytes at a
// time: in a layer of many tasks the later phases mostly call few or none of them.
inline std::size_t NextCall(const std::uint8_t* calls, std::size_t i, std::size_t count, std::uint8_t bit) {
  const std::uint64_t mask = 0x0101010101010101ull * bit;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, calls + i, sizeof word);
    word &= mask;
    if (word == 0) continue;
    if constexpr (std::endian::native == std::endian::little)
      return i + std::size_t(std::countr_zero(word) / 8);
    return i + std::size_t(std::countl_zero(word) / 8);
  }
  for (; i < count; ++i) {
    if (calls[i] & bit) return i;
  }
  return count;
}

// Empties the batch also when a job throws: a later batch must not run these jobs again.
struct BatchClear {
  cJobBatch& batch;
  ~BatchClear() { batch.clear(); }
};

}  // namespace

sTask::sTask(unsigned processorCount) : processorCount_(std::max(processorCount, 1u)) {
  for (std::uint32_t i = 1; i < processorCount_; ++i)
    workers_.push_back(std::make_unique<cJobThread>(batch_, i));
  gTask = this;
  if (sLogger* logger = sLogger::Instance()) {
    logger->log("Job Thread Count %d", static_cast<int>(workers_.size() + 1));
  }
}

sTask::~sTask() {
  workers_.clear();
  batch_.clear();
  // Tasks still waiting in the add queue are ended and deleted with the others.
  applyAddQueue();
  endAll();
  for (auto& layer : layers_) {
    for (Task* task : layer) delete task;
    layer.clear();
  }
  for (auto& calls : calls_) calls.clear();
  if (gTask == this) gTask = nullptr;
}

sTask* sTask::Instance() { return gTask; }

Task* sTask::addTask(std::unique_ptr<Task> task, std::uint8_t layer) {
  if (layer >= kLayerCount) throw std::out_of_range("Ov::sTask::addTask: layer out of range");
  Guard guard(mutex());
  task->layer = layer;
  addQueue_.push_back(task.get());
  return task.release();
}

void sTask::applyAddQueue() {
  Guard guard(mutex());
  for (Task* task : addQueue_) {
    layers_[task->layer].push_back(task);
    calls_[task->layer].push_back(kCallAll);
  }
  addQueue_.clear();
}

template <class Fill>
void sTask::queue(Fill fill) {
  if (batch_.running()) {
    // The batch is running: its slots must not change, and the job's own thread can run it now.
    cJobWork job;
    fill(job);
    job.run();
    return;
  }
  if (batch_.full()) runJobs(batchInlineOnly_);
  // Filled in place: a job built elsewhere and copied in made every queuing wait on store forwarding.
  fill(batch_.push());
}

// Inlined: they run once per task and phase, and a call each cost as much as the work around it.
[[gnu::always_inline]] inline void sTask::runTaskJob(Task& task, std::uint8_t kind, bool direct) {
  if (direct) {
    if (kind == cJobWork::kTaskUpdate) {
      task.update();
    } else {
      task.updateParallel();
    }
    return;
  }
  queue([&](cJobWork& job) {
    job.object = &task;
    job.argCount = kind;
  });
}

bool sTask::layerRunsInline(std::uint8_t layer) const {
  return workers_.empty() || singleThread_ || !layerInfo_[layer].parallel;
}

bool sTask::choosesSharing(std::uint8_t layer) const {
  return !layerRunsInline(layer) && layers_[layer].size() >= kChoiceFromTasks;
}

bool sTask::runsDirect(std::uint8_t layer, cJobShareChoice& choice) const {
  if (layerRunsInline(layer)) return true;
  return choosesSharing(layer) && !choice.shareNext();
}

void sTask::addJob(void* object, JobFunction function, std::uint8_t argCount, std::uint32_t firstArg,
                   std::uint32_t secondArg) {
  queue([&](cJobWork& job) {
    job.object = object;
    job.function.item = function;
    job.argCount = argCount;
    job.firstArg = firstArg;
    job.secondArg = secondArg;
  });
}

void sTask::addJob(void* object, RangeFunction function, std::uint32_t firstItem, std::uint32_t count) {
  queue([&](cJobWork& job) {
    // A slot that holds this very job from an earlier batch is left alone: written anew, its line
    // would leave the caches of the workers that read it, and the same pieces come frame after frame.
    if (job.argCount == cJobWork::kRangeJob && job.object == object && job.function.range == function &&
        job.firstArg == firstItem && job.secondArg == count)
      return;
    job.object = object;
    job.function.range = function;
    job.argCount = cJobWork::kRangeJob;
    job.firstArg = firstItem;
    job.secondArg = count;
  });
}

void sTask::runJobs(bool inlineOnly) { runJobs(inlineOnly, nullptr, 0); }

void sTask::runJobs(bool inlineOnly, const std::uint32_t* cuts, std::uint32_t cutRuns) {
  const std::uint32_t count = batch_.count();
  if (count == 0 || batch_.running()) return;
  const BatchClear clear{batch_};
  if (count == 1 || workers_.empty() || singleThread_ || inlineOnly) {
    batch_.runInOrder();
    return;
  }
  const auto helpers = std::uint32_t(std::min<std::size_t>(workers_.size(), count - 1));
  workerWakeUps_ += helpers;
  batch_.runShared(helpers, cuts && cJobBatch::RunsFor(helpers) == cutRuns ? cuts : nullptr);
}

[[gnu::always_inline]] inline bool sTask::step(Task& task, float frameDelta, bool direct) {
  if (task.state == Task::kDead) return false;
  if (passedBy(task)) return true;
  task.setDelta(frameDelta * taskSpeed_);
  switch (task.state) {
    case Task::kNew:
      task.state = Task::kRunning;
      task.init();
      runTaskJob(task, cJobWork::kTaskUpdate, direct);
      break;
    case Task::kRunning: runTaskJob(task, cJobWork::kTaskUpdate, direct); break;
    case Task::kEnding: task.state = Task::kDead; break;
    default: break;
  }
  return true;
}

void sTask::startTiming(std::uint8_t layer, cTotInfo::Phase phase) {
  if (!timing_) return;
  cPerformanceCounterBase& counter = layerInfo_[layer].counters[phase];
  counter.items = 0;
  counter.start();
}

void sTask::endTiming(std::uint8_t layer, cTotInfo::Phase phase) {
  if (!timing_) return;
  cPerformanceCounterBase& counter = layerInfo_[layer].counters[phase];
  counter.end(static_cast<std::uint16_t>(layers_[layer].size()));
  counter.fold();
}

void sTask::UpdateTaskRun(void* object, ItemRange items) {
  auto* self = static_cast<sTask*>(object);
  Task* const* tasks = self->layers_[self->runLayer_].data();
  std::uint8_t* calls = self->calls_[self->runLayer_].data();
  std::uint8_t* left = self->leftovers_.data();
  const float delta = self->runDelta_;
  const bool paused = self->paused_;
  bool any = false;
  for (std::uint32_t i = items.first, end = items.first + items.count; i != end; ++i) {
    Task& task = *tasks[i];
    // A kind's run of running tasks in one call, as in the inline pass, within this piece.
    if (task.updateRun && task.runsNow(paused)) {
      const TaskRun run{tasks + i, calls + i, end - i, delta, kCallPost, paused};
      if (const std::uint32_t updated = task.updateRun(run); updated != 0) {
        i += updated - 1;
        continue;
      }
    }
    if (task.state == Task::kDead) {
      left[i] = kDeleteLeft;
      any = true;
      continue;
    }
    if (self->passedBy(task)) continue;
    switch (task.state) {
      case Task::kRunning:
        task.setDelta(delta);
        task.update();
        // Written only on a change: the later phases read the line on the calling thread, and threads
        // taking neighbouring pieces share it.
        if (const std::uint8_t noted = NotedPost(calls[i], task); noted != calls[i]) calls[i] = noted;
        break;
      case Task::kNew:
        left[i] = kStartLeft;
        any = true;
        break;
      case Task::kEnding: task.state = Task::kDead; break;
      default: break;
    }
  }
  if (any) self->anyLeftover_.store(true, std::memory_order_relaxed);
}

void sTask::updateShared(std::uint8_t layer, float frameDelta) {
  std::vector<Task*>& tasks = layers_[layer];
  std::vector<std::uint8_t>& calls = calls_[layer];
  const auto count = std::uint32_t(tasks.size());
  runLayer_ = layer;
  runDelta_ = frameDelta * taskSpeed_;
  leftovers_.assign(count, kNothingLeft);
  anyLeftover_.store(false, std::memory_order_relaxed);
  // Pieces of consecutive tasks, several a thread, so the cuts between the threads' runs can follow
  // the cost of the tasks (cJobShareCuts): consecutive tasks are mostly of one kind and cost, and a
  // thread keeps the same run of them frame after frame.
  constexpr std::uint32_t kPiecesPerThread = 32;
  const auto helpers = std::uint32_t(std::min<std::size_t>(workers_.size(), count - 1));
  const std::uint32_t runs = cJobBatch::RunsFor(helpers);
  const std::uint32_t pieces = std::min(count, std::min(runs * kPiecesPerThread, kMaxJobs / 2));
  for (std::uint32_t p = 0; p < pieces; ++p) {
    const auto first = std::uint32_t(std::uint64_t(count) * p / pieces);
    const auto end = std::uint32_t(std::uint64_t(count) * (p + 1) / pieces);
    addJob(this, &UpdateTaskRun, first, end - first);
  }
  cTotInfo& info = layerInfo_[layer];
  cJobShareCuts& cuts = info.updateCuts;
  std::array<std::uint32_t, cJobBatch::kMaxRuns + 1> at{};
  cuts.cut(runs, pieces, at.data(), info.runsAway);
  runJobs(false, at.data(), runs);
  std::array<cJobBatch::RunReport, cJobBatch::kMaxRuns> reports;
  info.runsAway = 0;
  for (std::uint32_t r = 0; r < runs; ++r) {
    reports[r] = batch_.report(r);
    if (!reports[r].came) info.runsAway |= 1u << r;
  }
  cuts.learn(runs, pieces, at.data(), reports.data());
  // The sequential phase hands its jobs to the threads by the same cuts (in tasks).
  LayerCuts& taskCuts = layerCuts_[layer];
  taskCuts.runs = runs;
  for (std::uint32_t r = 0; r <= runs; ++r)
    taskCuts.firstTask[r] = std::uint32_t(std::uint64_t(count) * at[r] / pieces);
  if (!anyLeftover_.load(std::memory_order_relaxed)) return;
  // In task order, as the calling thread would have met them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Task* task = tasks[i];
    if (leftovers_[i] == kDeleteLeft) {
      delete task;
      continue;
    }
    if (leftovers_[i] == kStartLeft) {
      task->state = Task::kRunning;
      task->init();
      task->setDelta(runDelta_);
      task->update();
      NotePost(calls[i], *task);
    }
    calls[kept] = calls[i];
    tasks[kept++] = task;
  }
  tasks.resize(kept);
  calls.resize(kept);
}

void sTask::update() {
  applyAddQueue();
  batch_.clear();
  const float frameDelta = FrameDelta();
  // The ways are chosen first: where a layer's update is to be shared, the sleeping workers are woken
  // now, and their wake-up overlaps the serial work before the layer's batch.
  std::array<bool, kLayerCount> directs{};
  bool wake = false;
  for (std::uint8_t l = 0; l < kLayerCount; ++l) {
    // The draws time themselves into the render stopwatch whether or not `timing` is set: the last
    // frame's are folded here, or its milliseconds would add up for ever and lose the small ones to float
    // rounding. Only layers with tasks have draws.
    if (!layers_[l].empty()) {
      cPerformanceCounterBase& draws = layerInfo_[l].counters[cTotInfo::kRender];
      draws.fold();
      draws.items = 0;
    }
    if (layerInfo_[l].skipLayer) continue;
    directs[l] = runsDirect(l, layerInfo_[l].shareUpdate);
    wake = wake || (!directs[l] && choosesSharing(l));
  }
  if (wake) batch_.wakeWorkers();
  for (std::uint8_t l = 0; l < kLayerCount; ++l) {
    layerCuts_[l].runs = 0;
    if (layerInfo_[l].skipLayer || passesIdle(l)) continue;
    startTiming(l, cTotInfo::kUpdate);
    batchInlineOnly_ = !layerInfo_[l].parallel;
    std::vector<Task*>& tasks = layers_[l];
    cJobShareChoice& choice = layerInfo_[l].shareUpdate;
    const bool timed = choosesSharing(l);
    const bool direct = directs[l];
    const auto start = timed ? Clock::now() : Clock::time_point();
    if (!direct && timed) {
      updateShared(l, frameDelta);
      choice.record(true, Clock::now() - start, std::uint32_t(tasks.size()));
      endTiming(l, cTotInfo::kUpdate);
      continue;
    }
    // Dead tasks go while the rest keep their order; a task's init cannot add to this list (new tasks
    // wait in the add queue), so the compaction sees every task once. Tasks updated here (not as jobs)
    // say at once whether their postUpdate is quiet.
    std::vector<std::uint8_t>& calls = calls_[l];
    const std::size_t count = tasks.size();
    const float delta = frameDelta * taskSpeed_;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Task* task = tasks[i];
      // A kind's run of running tasks in one call; it stops where a task asks for the steps below.
      if (direct && task->updateRun && task->runsNow(paused_)) {
        const auto left = std::uint32_t(count - i);
        const TaskRun run{tasks.data() + i, calls.data() + i, left, delta, kCallPost, paused_};
        const std::uint32_t updated = task->updateRun(run);
        if (kept != i) {
          std::memmove(tasks.data() + kept, tasks.data() + i, updated * sizeof(Task*));
          std::memmove(calls.data() + kept, calls.data() + i, updated);
        }
        kept += updated;
        if (updated != 0) {
          i += updated - 1;
          continue;
        }
      }
      if (step(*task, frameDelta, direct)) {
        calls[kept] = direct ? NotedPost(calls[i], *task) : std::uint8_t(calls[i] | kCallPost);
        if (kept != i) tasks[kept] = task;
        ++kept;
      } else {
        delete task;
      }
    }
    tasks.resize(kept);
    calls.resize(kept);
    runJobs(batchInlineOnly_);
    if (timed) choice.record(!direct, Clock::now() - start, std::uint32_t(kept));
    endTiming(l, cTotInfo::kUpdate);
  }
  batchInlineOnly_ = false;
}

void sTask::startLate(Task& task) {
  task.state = Task::kRunning;
  task.init();
  task.update();
  task.updateSequential();
}

bool sTask::deferSequentialJobs(void* object, void (*finish)(void* object)) {
  if (!sequentialPass_) return false;
  sequentialFinishers_.emplace_back(object, finish);
  return true;
}

void sTask::updateSequential() {
  applyAddQueue();
  for (std::uint8_t l = 0; l < kLayerCount; ++l) {
    if (layerInfo_[l].skipLayer || passesIdle(l)) continue;
    startTiming(l, cTotInfo::kSequential);
    // However the layer's pass ends (a task or a job may throw), nothing deferred outlives it.
    struct PassScope {
      sTask& scheduler;
      ~PassScope() {
        scheduler.sequentialPass_ = false;
        scheduler.sequentialFinishers_.clear();
      }
    } scope{*this};
    sequentialPass_ = true;
    sequentialLayer_ = l;
    const std::vector<Task*>& tasks = layers_[l];
    std::uint8_t* calls = calls_[l].data();
    // Where the update phase shared the layer, the jobs queued here go to the threads that updated
    // their tasks: slot cuts where the task cuts fall.
    const LayerCuts& taskCuts = layerCuts_[l];
    std::array<std::uint32_t, cJobBatch::kMaxRuns + 1> slotCuts{};
    std::uint32_t nextCut = 1;
    const std::uint32_t firstSlot = batch_.count();
    for (std::size_t i = NextCall(calls, 0, tasks.size(), kCallSequential); i < tasks.size();
         i = NextCall(calls, i + 1, tasks.size(), kCallSequential)) {
      while (nextCut < taskCuts.runs && taskCuts.firstTask[nextCut] <= i)
        slotCuts[nextCut++] = batch_.count();
      Task* task = tasks[i];
      if (passedBy(*task)) continue;
      if (task->state == Task::kNew) {
        startLate(*task);
      } else if (task->state == Task::kRunning) {
        task->updateSequential();
      }
      if (task->sequentialIdle) calls[i] &= std::uint8_t(~kCallSequential);
    }
    sequentialPass_ = false;
    // One batch and one wait for the whole layer instead of one per task.
    const std::uint32_t slots = batch_.count();
    while (nextCut <= taskCuts.runs) slotCuts[nextCut++] = slots;
    // A batch that filled up on the way ran early: cuts taken before that may not fit what is left.
    const bool cut = taskCuts.runs != 0 && firstSlot == 0 &&
                     std::is_sorted(slotCuts.begin(), slotCuts.begin() + taskCuts.runs + 1);
    runJobs(!layerInfo_[l].parallel, cut ? slotCuts.data() : nullptr, taskCuts.runs);
    for (std::size_t i = 0; i < sequentialFinishers_.size(); ++i) {
      if (sequentialFinishers_[i].second) sequentialFinishers_[i].second(sequentialFinishers_[i].first);
    }
    endTiming(l, cTotInfo::kSequential);
  }
}

void sTask::updateParallel() {
  applyAddQueue();
  batch_.clear();
  for (std::uint8_t l = 0; l < kLayerCount; ++l) {
    if (layerInfo_[l].skipLayer || passesIdle(l)) continue;
    startTiming(l, cTotInfo::kParallel);
    batchInlineOnly_ = !layerInfo_[l].parallel;
    const std::vector<Task*>& tasks = layers_[l];
    cJobShareChoice& choice = layerInfo_[l].shareParallel;
    // Most tasks have no parallel work: a job each would only move them between the cores, and their
    // calls would only blur the measure of the others'.
    const bool timed = choosesSharing(l);
    const bool direct = runsDirect(l, choice);
    // Timed from the first job: a layer whose tasks all proved idle reads no clock.
    Clock::time_point start;
    std::uint8_t* calls = calls_[l].data();
    std::uint32_t jobs = 0;
    for (std::size_t i = NextCall(calls, 0, tasks.size(), kCallParallel); i < tasks.size();
         i = NextCall(calls, i + 1, tasks.size(), kCallParallel)) {
      Task* task = tasks[i];
      if (passedBy(*task)) continue;
      if (task->state == Task::kNew) {
        startLate(*task);
      } else if (task->state != Task::kRunning) {
        continue;
      }
      if (task->parallelIdle) {
        calls[i] &= std::uint8_t(~kCallParallel);
        continue;
      }
      if (timed && jobs == 0) start = Clock::now();
      runTaskJob(*task, cJobWork::kTaskUpdateParallel, direct);
      ++jobs;
    }
    runJobs(batchInlineOnly_);
    if (timed && jobs != 0) choice.record(!direct, Clock::now() - start, jobs);
    endTiming(l, cTotInfo::kParallel);
  }
  batchInlineOnly_ = false;
}

void sTask::postUpdate() {
  for (std::uint8_t l = 0; l < kLayerCount; ++l) {
    const std::vector<Task*>& tasks = layers_[l];
    const std::uint8_t* calls = calls_[l].data();
    for (std::size_t i = NextCall(calls, 0, tasks.size(), kCallPost); i < tasks.size();
         i = NextCall(calls, i + 1, tasks.size(), kCallPost)) {
      if (tasks[i]->state == Task::kRunning) tasks[i]->postUpdate();
    }
  }
}

void sTask::endAll() {
  for (auto& tasks : layers_) {
    for (Task* task : tasks) {
      if (task->state < Task::kEnding) task->end();
    }
  }
}

}  // namespace Ov
