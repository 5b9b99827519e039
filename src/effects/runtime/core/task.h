#pragma once

// The unit of work of the scheduler (task_scheduler.h). A task moves new -> running -> ending -> dead;
// the scheduler calls its operations in the phases of a frame and deletes it once it is dead.

#include <cstdint>

#include "effects/runtime/core/object.h"

namespace Ov {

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

 protected:
  Task() = default;
};

}  // namespace Ov
