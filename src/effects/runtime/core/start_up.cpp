#include "effects/runtime/core/start_up.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/core/timer.h"

namespace Ov {
namespace {

struct Core {
  std::string logName;
  StartUpInfo record;
  std::unique_ptr<sLogger> logger;
  std::unique_ptr<sTimer> timer;
  std::unique_ptr<sTask> task;
  std::unique_ptr<cRandomPool> random;
};

std::unique_ptr<Core> gCore;
const StartUpInfo kStopped;

}  // namespace

void StartUp(const StartUpInfo& info) {
  if (gCore) throw std::logic_error("Ov::StartUp: the engine is already started");
  auto core = std::make_unique<Core>();
  core->logName = info.logName ? info.logName : "";
  core->record = info;
  core->record.logName = core->logName.c_str();
  core->logger = std::make_unique<sLogger>(core->logName.c_str());
  core->timer = std::make_unique<sTimer>();
  core->task = std::make_unique<sTask>();
  core->random = std::make_unique<cRandomPool>(info.randomSeedStep, 0, core->task->processorCount());
  gCore = std::move(core);
}

void ShutDown() {
  if (!gCore) return;
  gCore->random.reset();
  gCore->task.reset();
  gCore->timer.reset();
  gCore->logger.reset();
  gCore.reset();
}

bool IsStartedUp() { return gCore != nullptr; }

const StartUpInfo& StartUpRecord() { return gCore ? gCore->record : kStopped; }

}  // namespace Ov
