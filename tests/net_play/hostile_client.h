#pragma once
// A test client that joins a real server through the real transport and then sends whatever payloads
// the test crafts. Otherwise it behaves as a node's parent link does: it applies the server's table
// updates to a replica and acknowledges those the replica took, and it keeps the acknowledgements the
// server sends it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>

#include "net/tables/network_table_dst.h"
#include "net/transport/udp.h"

namespace App::testing {

class HostileClient final : public Brel::IUDPReceiveCallback {
 public:
  HostileClient();
  ~HostileClient() override;

  // Joins 127.0.0.1:port without join data; whether the server accepted within `timeout`.
  bool Join(std::uint16_t port, std::chrono::milliseconds timeout);
  void Send(std::span<const std::uint8_t> payload);
  // A TableUpdate carrying `image` (a packed update image, or any bytes) as `revision`.
  void SendUpdate(std::uint32_t revision, std::span<const std::uint8_t> image);
  void SendAck(std::uint32_t revision);
  // Whether the server acknowledged `revision` within `timeout` (at once when it has already).
  bool WaitForAck(std::uint32_t revision, std::chrono::milliseconds timeout);
  bool Acknowledged(std::uint32_t revision);

  // The server's table as its updates brought it.
  const Torvan::NetworkTableDst& ServerTable() const { return serverTable_; }

  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override {}
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) override;
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override {}
  void OnReceiveFromServer(const void* data, std::uint32_t size) override;

 private:
  Brel::UDP udp_;
  Torvan::NetworkTableDst serverTable_;
  std::mutex lock_;
  bool accepted_ = false;
  std::set<std::uint32_t> acks_;
};

}  // namespace App::testing
