#pragma once

// Debug output and standard output gathered while the object lives.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/debug_output.h"

namespace effects_test {

class Outputs {
 public:
  Outputs() {
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard<std::mutex> guard(mutex_);
      debug_.emplace_back(text);
    });
    ::testing::internal::CaptureStdout();
  }
  ~Outputs() {
    vemra::platform::RemoveDebugOutputSink();
    if (!stdoutTaken_) ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> debug() {
    std::lock_guard<std::mutex> guard(mutex_);
    return debug_;
  }
  std::string standardOutput() {
    stdoutTaken_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> debug_;
  bool stdoutTaken_ = false;
};

}  // namespace effects_test
