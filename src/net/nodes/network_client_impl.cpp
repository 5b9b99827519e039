#include "net/nodes/network_client_impl.h"

#include <vector>

#include "host/data_files/table_packing.h"

namespace Torvan {

bool NetworkClientImpl::Connect(const char* host, std::uint16_t port, const Sqrat::Object& request) {
  if (!Transport()) return false;
  std::vector<std::uint8_t> data;
  if (request.GetType() == OT_TABLE) PackTableToVector(request.GetVM(), request.GetObject(), data);
  return Transport()->Connect(host, port, data.empty() ? nullptr : data.data(),
                              static_cast<std::uint32_t>(data.size()));
}

void NetworkClientImpl::Reconnect() {
  if (Transport()) Transport()->Reconnect();
}

void NetworkClientImpl::OnReceiveFromPeer(int index, const void* data, std::uint32_t size) {
  // Children exchange tables and streams (and script messages, once those exist) with a client as
  // with a server; input session messages from a child mean nothing here.
  const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(data), size);
  HandleFromChild(index, payload);
  Streaming().ServeRequest(index, payload);
}

void NetworkClientImpl::OnReceiveFromServer(const void* data, std::uint32_t size) {
  // Script messages wait for their handling.
  const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(data), size);
  HandleFromParent(payload);
  HandleInputMessage(NetworkInputSession::kFromParent, payload);
  Streaming().TakeFromParent(payload);
}

std::uint32_t NetworkClientImpl::GetInputDelay(SQInteger player) {
  return player == 0 && Transport() ? Transport()->GetRTT() : 0;
}

}  // namespace Torvan
