#pragma once
// Brel::UDP: the protocol core over one IPv4 UDP socket, with a receiving thread that dispatches every
// datagram, a keep-alive thread, a handshake thread while it joins a server, and a sending thread for
// the datagrams of other threads (send_queue.h). The socket library stays behind udp_socket.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "net/transport/iudp.h"
#include "net/transport/join_host.h"
#include "net/transport/join_session.h"
#include "net/transport/transport_clock.h"
#include "net/transport/transport_core.h"

namespace Brel {

class UDP final : public IUDP, public Net::JoinHost {
 public:
  // Without a clock, the process clock.
  explicit UDP(std::shared_ptr<Net::TransportClock> clock = nullptr);
  ~UDP() override;
  UDP(const UDP&) = delete;
  UDP& operator=(const UDP&) = delete;

  bool Open(std::uint32_t maxPeers, std::uint16_t port, const char* name) override;
  void Close() override;
  bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) override;
  void Reconnect() override;
  void Leave() override;
  int GetState() override { return core_->GetState(); }
  void SendToServer(const void* data, std::uint32_t size) override { core_->SendToServer(data, size); }
  bool Reserved(std::uint32_t, const char*, int) override { return false; }
  void AcceptPeer(int index, std::uint32_t value, const void* data, int size) override;
  void RejectPeer(int index, std::uint32_t value, const void* data, int size) override;
  void Kick(int index, bool flag) override { core_->Kick(index, flag); }
  void SendTo(int index, const void* data, std::uint32_t size) override { core_->SendTo(index, data, size); }
  void Broadcast(const void* data, std::uint32_t size) override { core_->Broadcast(data, size); }
  int GetPeerState(int index) override { return core_->GetPeerState(index); }
  std::uint32_t GetRTT() override { return core_->GetRTT(); }
  std::uint32_t GetPeerRTT(int index) override { return core_->GetPeerRTT(index); }
  void SetCallback(IUDPReceiveCallback* callback) override { core_->SetCallback(callback); }
  std::string GetPeerAddress(int index) override { return core_->GetPeerAddress(index); }

  // The core, for tests.
  Net::TransportCore& Core() { return *core_; }
  // 127.0.0.1 at the bound port once open.
  Net::Endpoint LocalEndpoint() const { return core_->LocalEndpoint(); }
  bool IsOpen() const { return open_; }

 private:
  class Socket;

  void ReceiveLoop();
  void KeepAliveLoop();

  // Net::JoinHost (for the join session only): the handshake passes run on a thread of their own, on
  // the transport's clock.
  std::uint32_t Now() override { return clock_->Now(); }
  void Pause(std::uint32_t ms) override { clock_->Sleep(ms); }
  void StartHandshake(HandshakePass pass) override;
  void StopHandshake() override;

  std::shared_ptr<Net::TransportClock> clock_;
  std::unique_ptr<Socket> socket_;
  std::unique_ptr<Net::TransportCore> core_;
  std::atomic<bool> running_{false};
  bool open_ = false;
  std::thread receiver_;
  std::thread keepAlive_;
  std::shared_ptr<std::atomic<bool>> handshakeRunning_;
  std::thread handshake_;
  std::unique_ptr<Net::JoinSession> join_;
};

}  // namespace Brel
