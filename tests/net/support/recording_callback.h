#pragma once
// A receive callback that writes each report as one line ("lost 0", "peer 1 3 bytes"), for tests to
// compare; safe to call from several threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/transport/iudp_receive_callback.h"

namespace vemra::test {

class RecordingCallback final : public Brel::IUDPReceiveCallback {
 public:
  void OnPeerJoined(int index, std::uint32_t value, const void*, std::uint32_t size) override {
    Add("joined " + std::to_string(index) + " " + std::to_string(value) + " " + std::to_string(size));
    if (onJoined) onJoined(index);
  }
  void OnPeerLost(int index) override { Add("lost " + std::to_string(index)); }
  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override {
    Add("peer " + std::to_string(index) + " " + Text(data, size));
  }
  void OnConnectAccepted(int index, std::uint32_t value, const void*, std::uint32_t size) override {
    Add("accepted " + std::to_string(index) + " " + std::to_string(value) + " " + std::to_string(size));
  }
  void OnConnectRejected(std::uint32_t value, const void*, std::uint32_t size) override {
    Add("rejected " + std::to_string(value) + " " + std::to_string(size));
  }
  void OnDisconnected() override { Add("disconnected"); }
  void OnReceiveFromServer(const void* data, std::uint32_t size) override {
    Add("server " + Text(data, size));
  }

  // Called after a join is recorded, on the reporting thread: an application's decision.
  std::function<void(int index)> onJoined;

  std::vector<std::string> Events() const {
    std::lock_guard guard(lock_);
    return events_;
  }
  void Clear() {
    std::lock_guard guard(lock_);
    events_.clear();
  }

 private:
  // Short payloads as text, longer ones by their size.
  static std::string Text(const void* data, std::uint32_t size) {
    if (size > 16) return std::to_string(size) + " bytes";
    return "'" + std::string(static_cast<const char*>(data), size) + "'";
  }
  void Add(std::string line) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(line));
  }

  mutable std::mutex lock_;
  std::vector<std::string> events_;
};

}  // namespace vemra::test
