#pragma once

// The unit of work of the scheduler (task_scheduler.h). A task moves new -> running -> ending -> dead;
// the scheduler calls its operations in the phases of a frame and deletes it once it is dead.

#include <cstdint>

#include "effects/runtime/core/object.h"

namespace Ov {

class Task;

// What the update pass hands a run of tasks that share an update run (Task::updateRun).
struct TaskRun {
  Task* const* tasks;     // the layer's tasks from the run's first one on
  std::uint8_t* calls;    // the scheduler's note of each task's later calls, from the same task on
  std::uint32_t count;    // tasks the run may take: to the layer's end, or the end of a shared piece
  float delta;            // every task's delta this frame
  std::uint8_t postCall;  // the note's bit for postUpdate: set after an update unless postQuiet
  bool paused;            // the scheduler is paused (pausable tasks are passed by)
};

// Updates the tasks from the run's first one on, in order, while each is running, not passed by and
// has the same update run; answers how many it updated.
using TaskRunFunction = std::uint32_t (*)(const TaskRun& run);

class Task : public Object {
 public:
  enum State : std::uint8_t { kNew = 0, kRunning = 1, kEnding = 2, kDead = 3 };
  static constexpr std::uint8_t kNoLayer = 255;

  // In slot order after the destructor.
  virtual void init() {}
  virtual void update() {}
  // The base has nothing to do and says so, as updateParallel.
  virtual void updateSequential() { sequentialIdle = 1; }
  // The base has nothing to do and says so: the scheduler then stops queuing a job for it. An override
  // does not call it.
  virtual void updateParallel() { parallelIdle = 1; }
  virtual void postUpdate() {}
  // New and running tasks begin to end; other states stay.
  virtual void end();
  virtual float getDelta() const { return delta; }
  virtual void setDelta(float value) { delta = value; }
  // A negative id matches every task.
  virtual bool matchId(const std::int32_t& wanted) const { return wanted < 0 || wanted == id; }
  virtual void hook(std::uint32_t) {}
  virtual std::uint8_t getKind() const { return 0; }

  std::uint8_t layer = kNoLayer;
  std::uint8_t state = kNew;
  std::uint8_t skip = 0;
  std::uint8_t pausable = 1;
  float delta = 1.0f;
  std::int32_t id = -1;
  std::uint8_t parallelIdle = 0;    // set by the base updateParallel
  std::uint8_t sequentialIdle = 0;  // set by the base updateSequential
  // Set by update when this frame's postUpdate has nothing to do: the scheduler then leaves the task
  // alone after its update, and its data stays with the thread that ran the update.
  std::uint8_t postQuiet = 0;
  // Set by a kind whose running tasks the update pass may step a run at a time (RunUpdates): one call
  // for the run instead of a state switch and two virtual calls a task. Such a kind keeps the base
  // setDelta, which the run leaves out.
  TaskRunFunction updateRun = nullptr;

  bool runsNow(bool paused) const { return state == kRunning && !skip && !(paused && pausable); }

 protected:
  Task() = default;
};

// The update run of Kind: the update it calls is Kind's (without a virtual call where Kind is final), or
// `Update`, where a kind names the inline body of its update for the run to take in. The run's first
// task is the one the scheduler checked.
template <class Kind, void (Kind::*Update)() = &Kind::update>
std::uint32_t RunUpdates(const TaskRun& run) {
  // Read once: the updates called between could, as far as the compiler knows, write the run.
  Task* const* const tasks = run.tasks;
  // The run the scheduler called, which may be a function that calls this one.
  const TaskRunFunction self = tasks[0]->updateRun;
  std::uint8_t* const calls = run.calls;
  const std::uint32_t count = run.count;
  const float delta = run.delta;
  const std::uint8_t post = run.postCall;
  const bool paused = run.paused;
  std::uint32_t k = 0;
  for (; k < count; ++k) {
    Task& task = *tasks[k];
    if (task.updateRun != self || !task.runsNow(paused)) break;
    if constexpr (requires(const Kind& next) { next.prefetchUpdate(); }) {
      // A kind that names the lines its update reads has the next task's asked for while this one runs.
      if (k + 1 < count && tasks[k + 1]->updateRun == self)
        static_cast<const Kind*>(tasks[k + 1])->prefetchUpdate();
    }
    task.delta = delta;
    (static_cast<Kind&>(task).*Update)();
    // Written only on a change: threads running neighbouring runs share the line.
    const std::uint8_t noted =
        task.postQuiet ? std::uint8_t(calls[k] & ~post) : std::uint8_t(calls[k] | post);
    if (noted != calls[k]) calls[k] = noted;
  }
  return k;
}

}  // namespace Ov
