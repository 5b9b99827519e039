#pragma once

// The scheduler: runs every task once a frame in four phases over 32 layers, in layer order and, within
// a layer, in the order the tasks were added, and fans job batches out to worker threads while the
// calling thread works too.
//
// A frame, on the game thread: update() steps each task (new -> init, then its update as a job; ending
// -> dead; dead -> deleted) and runs each layer's jobs before the next layer; updateSequential() calls
// updateSequential on the game thread; updateParallel() runs updateParallel as jobs (no longer for a
// task whose updateParallel is the base one, once it has run); postUpdate() calls postUpdate on running
// tasks. A task added during a frame starts in the next phase that takes the add
// queue, and runs there every earlier step it missed.
//
// A layer's task jobs of the update and parallel phases go to the workers only where that has run
// faster than calling them on the calling thread (job_share_choice.h), in layers of kChoiceFromTasks
// tasks or more. Shared, the update phase hands out runs of the layer's tasks, not one job a task: a
// running task is stepped on the thread that takes its run (the same one frame after frame, where it
// keeps the task's data in its cache; the cuts between the threads follow the tasks' cost, and the
// sequential phase's jobs of the layer go to the same threads), and the calling thread never touches it. New
// and dead tasks are left to the calling thread, which starts (init, update) or deletes them after the batch.
//
// A batch holds at most kMaxJobs jobs; queuing one more runs the full batch first and goes on in a fresh
// one. Jobs run on the calling thread and the workers at once; the calling thread returns from
// runJobs() only when all of them are done, so a batch never overlaps other scheduler code. A job that
// queues a job runs it at once on its own thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "effects/runtime/core/job_batch.h"
#include "effects/runtime/core/job_share_choice.h"
#include "effects/runtime/core/job_thread.h"
#include "effects/runtime/core/object.h"
#include "effects/runtime/core/performance_counter.h"
#include "effects/runtime/core/task.h"

namespace Ov {

// What the scheduler keeps per layer.
class cTotInfo {
 public:
  enum Phase { kUpdate = 0, kSequential = 1, kParallel = 2, kRender = 3, kPhaseCount = 4 };

  std::string layerName;
  std::uint8_t skipLayer = 0;  // while set, no phase touches the layer's tasks
  std::uint8_t parallel = 1;   // while clear, the layer's batches run on the calling thread
  cPerformanceCounterBase counters[kPhaseCount];
  // Whether the update and the parallel phase share the layer's task jobs.
  cJobShareChoice shareUpdate;
  cJobShareChoice shareParallel;
  // Where the update phase cuts the layer's tasks between the threads, when shared.
  cJobShareCuts updateCuts;
  // The runs (bit r) whose thread did not join the layer's last shared update batch: they get none of
  // its tasks in the next.
  std::uint32_t runsAway = 0;
};

class sTask : public Singleton {
 public:
  static constexpr std::uint32_t kMaxJobs = cJobBatch::kMaxJobs;
  static constexpr std::uint32_t kLayerCount = 32;
  // Sharing a few jobs or not gains or loses little, and a batch of them is the common case of a test.
  static constexpr std::size_t kChoiceFromTasks = 16;

  // Starts processorCount - 1 workers (none for 0 or 1) and logs the number of threads that run jobs.
  explicit sTask(unsigned processorCount = std::thread::hardware_concurrency());
  // Stops the workers, ends every new and running task and deletes every task.
  ~sTask() override;

  // The live scheduler, or null.
  static sTask* Instance();

  // Hands a task over (the scheduler deletes it once it is dead); it takes part from the next phase.
  // Throws std::out_of_range for a layer of kLayerCount or more. Safe from any thread.
  Task* addTask(std::unique_ptr<Task> task, std::uint8_t layer);

  // Queues a job on the batch of the calling thread (which later runs it with runJobs).
  void addJob(void* object, JobFunction function, std::uint8_t argCount = 0, std::uint32_t firstArg = 0,
              std::uint32_t secondArg = 0);
  // Queues one job that calls function once for the items [firstItem, firstItem + count).
  void addJob(void* object, RangeFunction function, std::uint32_t firstItem, std::uint32_t count);
  // Runs and empties the batch; inlineOnly keeps it on the calling thread, in queue order.
  void runJobs(bool inlineOnly = false);
  // From a task's updateSequential: true when the jobs it queued may wait for the end of its layer's
  // sequential pass, where they run in one batch with the other tasks' and then `finish` (object) is
  // called on the calling thread, in the order of the calls (none for a null `finish`); false outside
  // that pass (the caller runs its jobs itself).
  bool deferSequentialJobs(void* object, void (*finish)(void* object));
  // From a task's updateSequential: true when the jobs it defers will run on several threads at once.
  // Work that waits only for its own task's jobs may then follow in its last job, on the thread that
  // ran it (whose cache holds the data), instead of in order on the calling thread afterwards.
  bool sequentialJobsShared() const { return sequentialPass_ && !layerRunsInline(sequentialLayer_); }

  void update();
  void updateSequential();
  void updateParallel();
  void postUpdate();
  // Calls end on every new and running task.
  void endAll();

  std::uint32_t processorCount() const { return processorCount_; }
  std::size_t workerCount() const { return workers_.size(); }
  std::uint32_t jobCount() const { return batch_.count(); }
  // How many helper places batches offered the workers, over the scheduler's life.
  std::uint64_t workerWakeUps() const { return workerWakeUps_; }
  const std::vector<Task*>& layerTasks(std::uint8_t layer) const { return layers_.at(layer); }
  cTotInfo& layerInfo(std::uint8_t layer) { return layerInfo_.at(layer); }

  void setPaused(bool on) { paused_ = on; }
  void setSingleThread(bool on) { singleThread_ = on; }
  void setTiming(bool on) { timing_ = on; }
  void setTaskSpeed(float speed) { taskSpeed_ = speed; }
  void setSkipLayer(std::uint8_t layer, bool on) { layerInfo_.at(layer).skipLayer = on; }
  void setParallel(std::uint8_t layer, bool on) { layerInfo_.at(layer).parallel = on; }
  bool paused() const { return paused_; }
  bool singleThread() const { return singleThread_; }
  bool timing() const { return timing_; }
  float taskSpeed() const { return taskSpeed_; }

 private:
  void applyAddQueue();
  // runJobs, with the runs cut at `cuts` (cutRuns + 1 slot numbers) where the batch has that many runs.
  void runJobs(bool inlineOnly, const std::uint32_t* cuts, std::uint32_t cutRuns);
  // The update phase's step of one task; false when the task is dead and is to be deleted.
  bool step(Task& task, float frameDelta, bool direct);
  // A task that missed the update phase catches up in a later one: init, update, updateSequential.
  void startLate(Task& task);
  bool passedBy(const Task& task) const { return task.skip || (paused_ && task.pausable); }
  // Fills a job in its slot (fill(cJobWork&)); a job queued while the batch runs runs at once.
  template <class Fill>
  void queue(Fill fill);
  // A task's update or updateParallel job: queued, or, where the layer's batch would run on the calling
  // thread anyway, called at once (in the same order, with no slot to fill and read back).
  void runTaskJob(Task& task, std::uint8_t kind, bool direct);
  bool layerRunsInline(std::uint8_t layer) const;
  // A layer without tasks has nothing to do in a phase unless jobs wait in the batch (the layer's pass
  // would run them) or its timing is kept.
  bool passesIdle(std::uint8_t layer) const {
    return layers_[layer].empty() && batch_.count() == 0 && !timing_;
  }
  // The update phase of a layer whose tasks are shared: range jobs, then the tasks they left.
  void updateShared(std::uint8_t layer, float frameDelta);
  static void UpdateTaskRun(void* object, ItemRange items);
  // Whether the layer's task jobs are shared or not as their running times say; a layer of fewer tasks
  // has them shared wherever workers may take them.
  bool choosesSharing(std::uint8_t layer) const;
  // Whether a phase calls the layer's task jobs on the calling thread this time.
  bool runsDirect(std::uint8_t layer, cJobShareChoice& choice) const;
  void startTiming(std::uint8_t layer, cTotInfo::Phase phase);
  void endTiming(std::uint8_t layer, cTotInfo::Phase phase);

  std::uint32_t processorCount_;
  cJobBatch batch_;
  std::vector<std::unique_ptr<cJobThread>> workers_;
  std::array<std::vector<Task*>, kLayerCount> layers_;
  // Beside each layer's tasks, in the same order, the later phases that still call them: a task whose
  // sequential or parallel update proved to be the base one, or whose update said its postUpdate is
  // quiet, is not read at all by those passes (reading it would pull its data off the worker that
  // updates it).
  enum Calls : std::uint8_t { kCallSequential = 1, kCallParallel = 2, kCallPost = 4, kCallAll = 7 };
  std::array<std::vector<std::uint8_t>, kLayerCount> calls_;
  // A task's calls after its update: its postUpdate only where the update did not call it quiet.
  static std::uint8_t NotedPost(std::uint8_t calls, const Task& task) {
    return task.postQuiet ? std::uint8_t(calls & ~kCallPost) : std::uint8_t(calls | kCallPost);
  }
  static void NotePost(std::uint8_t& calls, const Task& task) { calls = NotedPost(calls, task); }
  std::vector<Task*> addQueue_;  // under the singleton lock
  std::array<cTotInfo, kLayerCount> layerInfo_;
  float taskSpeed_ = 1.0f;
  bool paused_ = false;
  bool singleThread_ = false;
  bool timing_ = false;
  bool batchInlineOnly_ = false;
  std::uint64_t workerWakeUps_ = 0;  // how a full batch runs while a phase queues into it
  bool sequentialPass_ = false;
  std::uint8_t sequentialLayer_ = 0;
  // What the update's range jobs read (written before the batch) and leave, per task of the layer: to
  // be started or deleted on the calling thread.
  enum Leftover : std::uint8_t { kNothingLeft = 0, kStartLeft = 1, kDeleteLeft = 2 };
  std::uint8_t runLayer_ = 0;
  float runDelta_ = 0.0f;
  std::vector<std::uint8_t> leftovers_;
  std::atomic<bool> anyLeftover_{false};
  std::vector<std::pair<void*, void (*)(void*)>> sequentialFinishers_;
  // Per layer, where this frame's shared update cut its tasks between the threads (runs 0: not shared).
  struct LayerCuts {
    std::uint32_t runs = 0;
    std::array<std::uint32_t, cJobBatch::kMaxRuns + 1> firstTask{};
  };
  std::array<LayerCuts, kLayerCount> layerCuts_{};
};

}  // namespace Ov
