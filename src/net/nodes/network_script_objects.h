#pragma once
// Torvan::NetworkServer and Torvan::NetworkClient: the native objects of the script classes of the same
// names. Each owns a pooled transport (Brel::UDP) and a pooled node that uses it from Init on; scripts
// make them with `new` semantics (Sqrat::DefaultAllocator) and their release destroys them, closing the
// transport (ending its threads) before the node goes.
//
// Methods forward to the node or the transport; before Init they answer as a node without transport
// would: GetConnectState 1, the delays 0, Standby and Connect false, Reconnect nothing.
#include <cstdint>
#include <memory>
#include <string>

#include <sqrat.h>

#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/transport/iudp.h"

namespace Torvan {

// What both classes share; Node is NetworkServerImpl or NetworkClientImpl.
template <class Node>
class NetworkScriptObject {
 public:
  NetworkScriptObject();
  ~NetworkScriptObject();
  NetworkScriptObject(const NetworkScriptObject&) = delete;
  NetworkScriptObject& operator=(const NetworkScriptObject&) = delete;

  // Script errors (std::invalid_argument) for a port outside 0-65535 or maxChildren outside 0-255.
  bool Init(SQInteger port, SQInteger maxChildren);
  bool Standby(SQInteger value, const std::string& text, SQInteger number);
  SQInteger GetChildDelay(SQInteger index);
  bool EndSyncInput() { return true; }
  void BeginSyncInput(const Sqrat::Object& device, SQInteger playerCount, bool value) {
    node->BeginSyncInput(device, playerCount, value);
  }
  bool SyncInput() { return node->SyncInput(); }
  void SetLocalInputDevice(const Sqrat::Object& device) { node->SetLocalInputDevice(device); }
  SQInteger GetInputDelay(SQInteger player) { return node->GetInputDelay(player); }
  void SendToChild(SQInteger child, const Sqrat::Object& table) {
    node->Messages().Send(ScriptMessages::ChildSlot(child), table, "SendToChild");
  }
  bool SendToChildSync(SQInteger child, const Sqrat::Object& table) {
    return node->Messages().SendSync(ScriptMessages::ChildSlot(child), table, "SendToChildSync");
  }
  void SendToChildAsync(SQInteger child, const Sqrat::Object& table, const Sqrat::Object& callback) {
    node->Messages().SendAsync(ScriptMessages::ChildSlot(child), table, callback, "SendToChildAsync");
  }
  // A new table of the node's script message counts (transmitted, acknowledged, delivered, duplicates,
  // refused), for a game's network report.
  Sqrat::Object GetMessageCounts() const;
  bool BeginStreaming() { return node->Streaming().Begin(); }
  void EndStreaming() { node->Streaming().End(); }

  Sqrat::Object GetTableThis() const { return node->TableThis(); }
  Sqrat::Object GetTableChild() const { return node->TableChild(); }
  Sqrat::Object GetDevice() const { return node->Device(); }
  Sqrat::Object GetRecorder() const { return node->Recorder(); }

  template <Sqrat::Object NetworkCallbacks::*kCallback>
  Sqrat::Object GetCallback() const {
    return node->callbacks.*kCallback;
  }
  template <Sqrat::Object NetworkCallbacks::*kCallback>
  void SetCallback(const Sqrat::Object& value) {
    node->callbacks.*kCallback = value;
  }

  std::shared_ptr<Brel::IUDP> transport;
  std::shared_ptr<Node> node;
};

class NetworkServer : public NetworkScriptObject<NetworkServerImpl> {};

class NetworkClient : public NetworkScriptObject<NetworkClientImpl> {
 public:
  bool Connect(const std::string& host, SQInteger port, const Sqrat::Object& request);
  void Reconnect() { node->Reconnect(); }
  SQInteger GetConnectState();
  SQInteger GetParentDelay();
  Sqrat::Object GetTableParent() const { return node->TableParent(); }
  void SendToParent(const Sqrat::Object& table) {
    node->Messages().Send(ScriptMessages::kParent, table, "SendToParent");
  }
  bool SendToParentSync(const Sqrat::Object& table) {
    return node->Messages().SendSync(ScriptMessages::kParent, table, "SendToParentSync");
  }
  void SendToParentAsync(const Sqrat::Object& table, const Sqrat::Object& callback) {
    node->Messages().SendAsync(ScriptMessages::kParent, table, callback, "SendToParentAsync");
  }
  bool BeginStreamingPlay(const Sqrat::Object& onStart, const Sqrat::Object& onEnd) {
    return node->Streaming().BeginPlay(onStart, onEnd);
  }
  bool StreamingPlay() { return node->Streaming().Play(); }
};

extern template class NetworkScriptObject<NetworkServerImpl>;
extern template class NetworkScriptObject<NetworkClientImpl>;

}  // namespace Torvan
