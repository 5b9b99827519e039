#pragma once

// Starting and stopping the engine core: the logger, the frame timer, the scheduler with its workers and
// the random pool, made in that order and destroyed in the reverse. Each is reached through its own
// Instance() while the engine runs.

#include <cstdint>

namespace Ov {

struct StartUpInfo {
  const char* logName = "";      // base name of the log file; empty turns logging off
  std::uint8_t firstSwitch = 1;  // passed by the engine, read by nothing
  std::uint8_t secondSwitch = 1;
  std::uint8_t noGraphics = 0;       // the effect singleton makes no device objects
  std::uint32_t randomSeedStep = 0;  // the random pool's seed step (cRandomPool); 0 takes the clock
};

// Throws std::logic_error when the engine is already started.
void StartUp(const StartUpInfo& info);
// Does nothing when the engine is not started.
void ShutDown();
bool IsStartedUp();
// The record StartUp was given (its name kept by the engine); the defaults while stopped.
const StartUpInfo& StartUpRecord();

}  // namespace Ov
