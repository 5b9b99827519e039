#include "net/nodes/network_api.h"

#include "net/nodes/network_script_objects.h"
#include "net/tables/network_tables_api.h"

namespace Torvan {

namespace {

// What both classes bind: Init, the shared methods, the read-only properties and the callbacks a node
// of either kind calls.
template <class Object>
void BindShared(Sqrat::Class<Object>& binding) {
  binding.Func("Init", &Object::Init)
      .Func("Standby", &Object::Standby)
      .Func("GetChildDelay", &Object::GetChildDelay)
      .Func("EndSyncInput", &Object::EndSyncInput)
      .Func("BeginSyncInput", &Object::BeginSyncInput)
      .Func("SyncInput", &Object::SyncInput)
      .Func("SetLocalInputDevice", &Object::SetLocalInputDevice)
      .Func("GetInputDelay", &Object::GetInputDelay)
      .Func("SendToChild", &Object::SendToChild)
      .Func("SendToChildSync", &Object::SendToChildSync)
      .Func("SendToChildAsync", &Object::SendToChildAsync)
      .Prop("message_counts", &Object::GetMessageCounts)
      .Func("BeginStreaming", &Object::BeginStreaming)
      .Func("EndStreaming", &Object::EndStreaming)
      .Prop("table_this", &Object::GetTableThis)
      .Prop("table_child", &Object::GetTableChild)
      .Prop("device", &Object::GetDevice)
      .Prop("recorder", &Object::GetRecorder)
      .Prop("ConnectRequest", &Object::template GetCallback<&NetworkCallbacks::ConnectRequest>,
            &Object::template SetCallback<&NetworkCallbacks::ConnectRequest>)
      .Prop("DisconnectChild", &Object::template GetCallback<&NetworkCallbacks::DisconnectChild>,
            &Object::template SetCallback<&NetworkCallbacks::DisconnectChild>)
      .Prop("ReceiveFromChild", &Object::template GetCallback<&NetworkCallbacks::ReceiveFromChild>,
            &Object::template SetCallback<&NetworkCallbacks::ReceiveFromChild>);
}

}  // namespace

void RegisterNetworkAPI(Sqrat::Table torvan) {
  HSQUIRRELVM vm = torvan.GetVM();
  Sqrat::Class<NetworkServer> server(vm, "NetworkServer");
  BindShared(server);
  torvan.Bind("NetworkServer", server);

  Sqrat::Class<NetworkClient> client(vm, "NetworkClient");
  BindShared(client);
  client.Func("Connect", &NetworkClient::Connect)
      .Func("Reconnect", &NetworkClient::Reconnect)
      .Func("GetConnectState", &NetworkClient::GetConnectState)
      .Func("GetParentDelay", &NetworkClient::GetParentDelay)
      .Func("SendToParent", &NetworkClient::SendToParent)
      .Func("SendToParentSync", &NetworkClient::SendToParentSync)
      .Func("SendToParentAsync", &NetworkClient::SendToParentAsync)
      .Prop("table_parent", &NetworkClient::GetTableParent)
      .Func("BeginStreamingPlay", &NetworkClient::BeginStreamingPlay)
      .Func("StreamingPlay", &NetworkClient::StreamingPlay)
      .Prop("ConnectComplete", &NetworkClient::GetCallback<&NetworkCallbacks::ConnectComplete>,
            &NetworkClient::SetCallback<&NetworkCallbacks::ConnectComplete>)
      .Prop("ConnectReject", &NetworkClient::GetCallback<&NetworkCallbacks::ConnectReject>,
            &NetworkClient::SetCallback<&NetworkCallbacks::ConnectReject>)
      .Prop("DisconnectParent", &NetworkClient::GetCallback<&NetworkCallbacks::DisconnectParent>,
            &NetworkClient::SetCallback<&NetworkCallbacks::DisconnectParent>)
      .Prop("ReceiveFromParent", &NetworkClient::GetCallback<&NetworkCallbacks::ReceiveFromParent>,
            &NetworkClient::SetCallback<&NetworkCallbacks::ReceiveFromParent>);
  torvan.Bind("NetworkClient", client);

  RegisterNetworkTables(torvan);
}

}  // namespace Torvan
