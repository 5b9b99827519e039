#pragma once
// The joining of a server as a node installs it on its core: the server side's admission and the client
// side's handshake, behind the core's JoinProtocol.
#include <cstdint>

#include "net/transport/client_handshake.h"
#include "net/transport/join_host.h"
#include "net/transport/join_protocol.h"
#include "net/transport/server_admission.h"
#include "net/transport/transport_core.h"

namespace Brel::Net {

class JoinSession final : public JoinProtocol {
 public:
  // Installs itself on `core`; both outlive it being used.
  JoinSession(TransportCore& core, JoinHost& host) : host_(host), server_(core, host), client_(core, host) {
    core.SetJoinProtocol(this);
  }

  void OnJoin(const Join& packet, const Endpoint& sender, std::uint32_t now) override {
    server_.OnJoin(packet, sender, now);
  }
  void OnJoinData(const JoinData& packet, const Endpoint& sender, std::uint32_t now) override {
    server_.OnJoinData(packet, sender, now);
  }
  void OnAcceptData(const AcceptData& packet, const Endpoint& sender, std::uint32_t now) override {
    client_.OnAcceptData(packet, sender, now);
  }
  void OnRejectData(const RejectData& packet, const Endpoint& sender, std::uint32_t now) override {
    client_.OnRejectData(packet, sender, now);
  }
  void OnRedirect(const Redirect& packet, const Endpoint& sender, std::uint32_t now) override {
    client_.OnRedirect(packet, sender, now);
  }
  void OnKickNotice(const KickNotice& packet, const Endpoint& sender, std::uint32_t now) override {
    client_.OnKickNotice(packet, sender, now);
  }
  void OnLeaveNotice(const LeaveNotice& packet, const Endpoint& sender, std::uint32_t now) override {
    server_.OnLeaveNotice(packet, sender, now);
  }
  void OnPeerCheckReport(const Endpoint& sender, const Endpoint& reached, std::uint32_t now) override {
    server_.OnPeerCheckReport(sender, reached, now);
  }

  bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) override {
    return client_.Connect(host, port, data, size);
  }
  void Reconnect() override { client_.Reconnect(); }
  void AcceptPeer(int index, std::uint32_t value, const void* data, int size) override {
    server_.AcceptPeer(index, value, data, size);
  }
  void RejectPeer(int index, std::uint32_t value, const void* data, int size) override {
    server_.RejectPeer(index, value, data, size);
  }
  void StopHandshake() override { host_.StopHandshake(); }

 private:
  JoinHost& host_;
  ServerAdmission server_;
  ClientHandshake client_;
};

}  // namespace Brel::Net
