#pragma once
// Shared helpers of the directory watch tests: file changes made from the test, and bounded waits.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace vemra::testing {

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream stream(file, std::ios::binary | std::ios::app);
  stream << text;
}

// Polls `done` (running `step` before each check) until it holds or five seconds pass; the result of
// the last check. The limit only bounds a failing run: passing runs end as soon as the change arrives.
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (step) step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vemra::testing
