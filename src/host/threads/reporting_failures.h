// Runs code whose exceptions must not end the thread running it (the game thread's steps, worker
// jobs): a failure is written to the debug output as "<where>: <what>" and the caller goes on.
#pragma once

#include <exception>
#include <string>

#include "platform/services/debug_output.h"

namespace Brel {

template <typename Body>
void RunReportingFailures(const char* where, const Body& body) {
  try {
    body();
  } catch (const std::exception& error) {
    vemra::platform::WriteDebugOutput(std::string(where) + ": " + error.what() + "\n");
  } catch (...) {
    vemra::platform::WriteDebugOutput(std::string(where) + ": unknown exception\n");
  }
}

}  // namespace Brel
