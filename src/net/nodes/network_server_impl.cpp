#include "net/nodes/network_server_impl.h"

namespace Torvan {

void NetworkServerImpl::OnReceiveFromPeer(int index, const void* data, std::uint32_t size) {
  // Tables here; input frames and sync ends belong to the input session, stream requests to the
  // streaming session, script messages to their own handling, and wait for those.
  HandleFromChild(index, {static_cast<const std::uint8_t*>(data), size});
}

}  // namespace Torvan
