#pragma once
// The transport's time: u32 milliseconds and sleeps that Close can cut short. Injectable, so a test
// can drive the transport's threads on a clock of its own.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Brel::Net {

class TransportClock {
 public:
  virtual ~TransportClock() = default;
  virtual std::uint32_t Now() = 0;
  // Returns after `ms` milliseconds, or at once while the sleeps are cut.
  virtual void Sleep(std::uint32_t ms) = 0;
  // Wakes every sleeper and makes later sleeps return at once, until Resume.
  virtual void Cut() = 0;
  virtual void Resume() = 0;
};

// The process clock (the platform's millisecond tick) with sleeps on a condition variable.
class SystemTransportClock final : public TransportClock {
 public:
  std::uint32_t Now() override;
  void Sleep(std::uint32_t ms) override;
  void Cut() override;
  void Resume() override;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool cut_ = false;
};

}  // namespace Brel::Net
