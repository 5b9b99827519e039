#pragma once
// Torvan::NetworkServerImpl: the root of a game's node tree. It has children only; what they send is
// handled on the receiving thread. Its input sessions take ids from a counter that skips 0.
#include "net/nodes/network_node.h"

namespace Torvan {

class NetworkServerImpl final : public NetworkNode {
 public:
  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override;
  // A server joins no one: nothing comes from a parent.
  void OnReceiveFromServer(const void*, std::uint32_t) override {}
  std::uint32_t GetInputDelay(SQInteger player) override;
  std::uint32_t SessionCounter() const { return sessionCounter_; }

 protected:
  bool HasParent() const override { return false; }
  void SetUpSession(NetworkInputSession& session, int playerCount) override;
  bool SessionReady(NetworkInputSession& session) override { return session.AllStarted(); }

 private:
  std::uint32_t sessionCounter_ = 0;
};

}  // namespace Torvan
