#pragma once

// A task that writes each call it gets into a shared journal as "<frame>.<phase> <call>", with "*" after
// calls that ran inside a job; the test sets the frame and phase before it runs a phase.

#include <mutex>
#include <string>
#include <vector>

#include "effects/runtime/core/job_batch.h"
#include "effects/runtime/core/task.h"

namespace effects_test {

struct Journal {
  int frame = 0;
  int phase = 0;
  std::mutex mutex;
  std::vector<std::string> lines;

  void note(const std::string& call) {
    const std::string where = std::to_string(frame) + "." + std::to_string(phase) + " " + call;
    std::lock_guard<std::mutex> guard(mutex);
    lines.push_back(where + (Ov::cJobBatch::InsideJob() ? "*" : ""));
  }
};

class RecordingTask : public Ov::Task {
 public:
  explicit RecordingTask(Journal& journal) : journal_(journal) {}
  ~RecordingTask() override { journal_.note("deleted"); }

  void init() override { journal_.note("init"); }
  void update() override {
    journal_.note("update");
    if (endInUpdate) end();
  }
  void updateSequential() override { journal_.note("sequential"); }
  void updateParallel() override { journal_.note("parallel"); }
  void postUpdate() override { journal_.note("post"); }
  void end() override {
    journal_.note("end");
    Task::end();
  }

  bool endInUpdate = false;

 private:
  Journal& journal_;
};

}  // namespace effects_test
