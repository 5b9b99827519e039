#include "net/nodes/network_script_objects.h"

#include <stdexcept>

#include "host/memory/pool_allocator.h"
#include "host/script/script_callbacks.h"
#include "net/transport/udp.h"

namespace Torvan {

namespace {

constexpr SQInteger kMaxPort = 65535;
constexpr SQInteger kMaxChildren = 255;

std::uint16_t CheckedPort(const char* method, SQInteger port) {
  if (port < 0 || port > kMaxPort)
    throw std::invalid_argument(std::string(method) + ": port " + std::to_string(port) +
                                " is outside 0-65535");
  return static_cast<std::uint16_t>(port);
}

}  // namespace

template <class Node>
NetworkScriptObject<Node>::NetworkScriptObject()
    : transport(std::allocate_shared<Brel::UDP>(Brel::TPoolAllocator<Brel::UDP>())),
      node(std::allocate_shared<Node>(Brel::TPoolAllocator<Node>())) {}

template <class Node>
NetworkScriptObject<Node>::~NetworkScriptObject() {
  // No transport thread may call the node once it is gone.
  transport->Close();
  node.reset();
  transport.reset();
}

template <class Node>
bool NetworkScriptObject<Node>::Init(SQInteger port, SQInteger maxChildren) {
  const std::uint16_t checkedPort = CheckedPort("Init", port);
  if (maxChildren < 0 || maxChildren > kMaxChildren)
    throw std::invalid_argument("Init: maxChildren " + std::to_string(maxChildren) + " is outside 0-255");
  return node->Init(transport.get(), checkedPort, static_cast<std::uint32_t>(maxChildren));
}

template <class Node>
bool NetworkScriptObject<Node>::Standby(SQInteger value, const std::string& text, SQInteger number) {
  if (!node->Transport()) return false;
  return node->Transport()->Reserved(static_cast<std::uint32_t>(value), text.c_str(),
                                     static_cast<int>(number));
}

template <class Node>
SQInteger NetworkScriptObject<Node>::GetChildDelay(SQInteger index) {
  if (!node->Transport() || index < 0 || index > kMaxChildren) return 0;
  return node->Transport()->GetPeerRTT(static_cast<int>(index));
}

template <class Node>
Sqrat::Object NetworkScriptObject<Node>::GetMessageCounts() const {
  HSQUIRRELVM vm = GetMainVM();
  if (!vm) return {};
  const ScriptMessageCounts counts = node->Messages().Counts();
  Sqrat::Table table(vm);
  for (const auto& [name, value] :
       {std::pair{"transmitted", counts.transmitted}, std::pair{"acknowledged", counts.acknowledged},
        std::pair{"delivered", counts.delivered}, std::pair{"duplicates", counts.duplicates},
        std::pair{"refused", counts.refused}})
    table.SetValue(name, static_cast<SQInteger>(value));
  return table;
}

template class NetworkScriptObject<NetworkServerImpl>;
template class NetworkScriptObject<NetworkClientImpl>;

bool NetworkClient::Connect(const std::string& host, SQInteger port, const Sqrat::Object& request) {
  return node->Connect(host.c_str(), CheckedPort("Connect", port), request);
}

SQInteger NetworkClient::GetConnectState() {
  // 1: idle, as a transport that never connected answers.
  return node->Transport() ? node->Transport()->GetState() : 1;
}

SQInteger NetworkClient::GetParentDelay() {
  return node->Transport() ? static_cast<SQInteger>(node->Transport()->GetRTT()) : 0;
}

}  // namespace Torvan
