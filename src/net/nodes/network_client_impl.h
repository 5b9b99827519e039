#pragma once
// Torvan::NetworkClientImpl: a node that joins a parent and, through the child slots its Init opens,
// may accept children of its own, so the nodes of a game form a tree.
#include <sqrat.h>

#include "net/nodes/network_node.h"

namespace Torvan {

class NetworkClientImpl final : public NetworkNode {
 public:
  // Joins host:port with `request` packed as the join data when it is a table (otherwise none). False
  // before Init and when the transport refuses (a host that does not resolve...).
  bool Connect(const char* host, std::uint16_t port, const Sqrat::Object& request);
  // Joins the last host again with the last join data; nothing before Init.
  void Reconnect();

  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override;
  void OnReceiveFromServer(const void* data, std::uint32_t size) override;
  std::uint32_t GetInputDelay(SQInteger player) override;

 protected:
  bool HasParent() const override { return true; }
  // The server is the one partner; the session starts with the server's SyncStart.
  void SetUpSession(NetworkInputSession& session, int playerCount) override {
    session.AddPartner(0, PartnerOn(NetworkInputSession::kFromParent));
    session.SetRelayed(playerCount > 2);
  }
  bool SessionReady(NetworkInputSession& session) override { return session.Id() != 0; }
};

}  // namespace Torvan
