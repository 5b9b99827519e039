#include "net/nodes/network_server_impl.h"

#include "net/nodes/framework_messages.h"

namespace Torvan {

void NetworkServerImpl::OnReceiveFromPeer(int index, const void* data, std::uint32_t size) {
  // Script messages belong to their own handling, and wait for it.
  const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(data), size);
  HandleFromChild(index, payload);
  HandleInputMessage(index, payload);
  Streaming().ServeRequest(index, payload);
}

std::uint32_t NetworkServerImpl::GetInputDelay(SQInteger player) {
  if (player < 1 || player > 255 || !Transport()) return 0;
  return Transport()->GetPeerRTT(static_cast<int>(player - 1));
}

void NetworkServerImpl::SetUpSession(NetworkInputSession& session, int playerCount) {
  if (++sessionCounter_ == 0) sessionCounter_ = 1;
  for (int player = 1; player < playerCount; ++player)
    session.AddPartner(static_cast<std::uint8_t>(player), PartnerOn(player - 1));
  session.SetRelay(playerCount > 2);
  session.Start(sessionCounter_, 0);
}

}  // namespace Torvan
