#pragma once
// Torvan::NetworkServerImpl: the root of a game's node tree. It has children only; what they send is
// handled on the receiving thread.
#include "net/nodes/network_node.h"

namespace Torvan {

class NetworkServerImpl final : public NetworkNode {
 public:
  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override;
  // A server joins no one: nothing comes from a parent.
  void OnReceiveFromServer(const void*, std::uint32_t) override {}

 protected:
  bool HasParent() const override { return false; }
};

}  // namespace Torvan
