#include "net/nodes/network_node.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/data_files/table_packing.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/script_instance.h"
#include "net/tables/peer_table.h"
#include "platform/services/debug_output.h"

namespace Torvan {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes CopyBytes(const void* data, std::uint32_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return bytes ? Bytes(bytes, bytes + size) : Bytes();
}

// A new table of the main machine filled from a peer's packed table (empty when it holds none).
Sqrat::Object PeerTable(HSQUIRRELVM vm, const Bytes& bytes) {
  Sqrat::Table table(vm);
  UnpackPeerTable(vm, table.GetObject(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return table;
}

bool IsClosure(const Sqrat::Object& value) { return value.GetType() == OT_CLOSURE; }

// Calls a stored callback with the `torvan` table as `this`; a script error has been reported and
// stops here. Nothing when it holds no closure or scripts are no longer called.
void CallIfSet(const Sqrat::Object& stored, const PushScriptArguments& push = {}) {
  // A copy: the callback may replace its own property.
  const Sqrat::Object callback = stored;
  if (!IsClosure(callback) || !ScriptCallbacksLive()) return;
  try {
    CallScriptClosure(GetMainVM(), callback.GetObject(), GetTorvanTable(), push);
  } catch (const ScriptError&) {
  }
}

PushScriptArguments Arguments(std::vector<Sqrat::Object> values) {
  return [values = std::move(values)](HSQUIRRELVM vm) {
    for (const Sqrat::Object& value : values) value.Push(vm);
    return static_cast<SQInteger>(values.size());
  };
}

Sqrat::Object Integer(HSQUIRRELVM vm, SQInteger value) {
  sq_pushinteger(vm, value);
  Sqrat::Object object(vm, -1);
  sq_poptop(vm);
  return object;
}

}  // namespace

NetworkNode::NetworkNode() = default;

NetworkNode::~NetworkNode() {
  tablePass_.disconnect();
  for (NetworkInputSession* session : {currentSession_.get(), previousSession_.get()})
    if (session) session->End();
  for (Sqrat::Object* object :
       {&callbacks.ConnectRequest, &callbacks.DisconnectChild, &callbacks.ReceiveFromChild,
        &callbacks.ConnectComplete, &callbacks.ConnectReject, &callbacks.DisconnectParent,
        &callbacks.ReceiveFromParent, &tableParent_, &tableChild_, &tableThis_, &device_, &recorder_})
    ReleaseSqratObjectHook(*object);
}

bool NetworkNode::Init(Brel::IUDP* transport, std::uint16_t port, std::uint32_t maxChildren) {
  if (transport_) transport_->Close();
  transport_ = transport;
  transport_->SetCallback(this);
  HSQUIRRELVM vm = GetMainVM();

  ownTable_ = Sqrat::SharedPoolAllocator<NetworkTableSrc>::MakeShared();
  tableThis_ = InstanceOf(vm, ownTable_);
  if (HasParent()) {
    parentLink_ = std::make_unique<NetworkLink>();
    tableParent_ = InstanceOf(vm, parentLink_->Table());
  }
  // The change function runs under the table's lock: it only connects the pass.
  ownTable_->SetChangeFunction([self = weak_from_this()] {
    if (const std::shared_ptr<NetworkNode> node = self.lock()) node->ScheduleTablePass();
  });
  childLinks_.clear();
  childLinks_.reserve(maxChildren);
  for (std::uint32_t i = 0; i < maxChildren; ++i) childLinks_.push_back(std::make_unique<NetworkLink>());
  tableChild_ = {};
  if (vm) {
    sq_newarray(vm, 0);
    for (const auto& link : childLinks_) {
      InstanceOf(vm, link->Table()).Push(vm);
      sq_arrayappend(vm, -2);
    }
    tableChild_ = Sqrat::Object(vm, -1);
    sq_poptop(vm);
  }
  messageBuffer_.assign(kMessageBufferBytes, 0);
  return transport_->Open(maxChildren, port, nullptr);
}

NetworkLink* NetworkNode::ChildLink(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= childLinks_.size()) return nullptr;
  return childLinks_[static_cast<std::size_t>(index)].get();
}

// ---- connection events ----

void NetworkNode::Post(std::function<void(NetworkNode&)> event) {
  Brel::ConnectOneShot(UpdateSignal, [self = weak_from_this(), event = std::move(event)] {
    if (const std::shared_ptr<NetworkNode> node = self.lock()) event(*node);
  });
}

void NetworkNode::OnPeerJoined(int index, std::uint32_t value, const void* data, std::uint32_t size) {
  Post([index, value, request = CopyBytes(data, size)](NetworkNode& node) {
    node.DecideJoin(index, value, request);
  });
}

void NetworkNode::OnPeerLost(int index) {
  Post([index](NetworkNode& node) {
    if (!ScriptCallbacksLive()) return;
    CallIfSet(node.callbacks.DisconnectChild, Arguments({Integer(GetMainVM(), index)}));
  });
}

void NetworkNode::OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) {
  // Before anything the new parent sends is received: it starts from nothing.
  if (parentLink_) parentLink_->Reset();
  acceptsUndelivered_.fetch_add(1);
  Post([index, value, reply = CopyBytes(data, size)](NetworkNode& node) {
    node.acceptsUndelivered_.fetch_sub(1);
    // The new parent needs the whole table, changed or not.
    node.ScheduleTablePass();
    if (!ScriptCallbacksLive()) return;
    HSQUIRRELVM vm = GetMainVM();
    CallIfSet(
        node.callbacks.ConnectComplete,
        Arguments({Integer(vm, index), Integer(vm, static_cast<SQInteger>(value)), PeerTable(vm, reply)}));
  });
}

void NetworkNode::OnConnectRejected(std::uint32_t value, const void* data, std::uint32_t size) {
  Post([value, reply = CopyBytes(data, size)](NetworkNode& node) {
    if (!ScriptCallbacksLive()) return;
    HSQUIRRELVM vm = GetMainVM();
    CallIfSet(node.callbacks.ConnectReject,
              Arguments({Integer(vm, static_cast<SQInteger>(value)), PeerTable(vm, reply)}));
  });
}

void NetworkNode::OnDisconnected() {
  Post([](NetworkNode& node) { CallIfSet(node.callbacks.DisconnectParent); });
}

void NetworkNode::DecideJoin(int index, std::uint32_t value, const Bytes& request) {
  if (!transport_ || !ChildLink(index)) return;
  const Sqrat::Object decide = callbacks.ConnectRequest;
  if (!IsClosure(decide)) {
    // Anyone who knows the session joins; the log names who did.
    vemra::platform::WriteDebugOutput("network: accepted " + transport_->GetPeerAddress(index) + " in slot " +
                                      std::to_string(index) + " without a ConnectRequest\n");
    Accept(index, value, {});
    return;
  }
  if (!ScriptCallbacksLive()) {
    transport_->RejectPeer(index, value, nullptr, 0);
    return;
  }
  HSQUIRRELVM vm = GetMainVM();
  const Sqrat::Object requestTable = PeerTable(vm, request);
  const Sqrat::Table replyTable(vm);
  bool accepted = false;
  try {
    accepted =
        CallScriptClosureForTruth(vm, decide.GetObject(), GetTorvanTable(),
                                  Arguments({Integer(vm, index), Integer(vm, static_cast<SQInteger>(value)),
                                             requestTable, replyTable}));
  } catch (const ScriptError&) {
    // Reported; an error rejects with whatever the reply held by then.
  }
  Bytes reply;
  PackTableToVector(vm, replyTable.GetObject(), reply);
  if (accepted)
    Accept(index, value, reply);
  else
    transport_->RejectPeer(index, value, reply.data(), static_cast<int>(reply.size()));
}

void NetworkNode::Accept(int index, std::uint32_t value, const Bytes& reply) {
  // The slot's previous child must leave nothing to the newcomer.
  ChildLink(index)->Reset();
  transport_->AcceptPeer(index, value, reply.empty() ? nullptr : reply.data(),
                         static_cast<int>(reply.size()));
  // The newcomer needs the whole table, changed or not.
  ScheduleTablePass();
}

// ---- tables ----

void NetworkNode::ScheduleTablePass() {
  if (tablePass_.connected()) return;
  tablePass_ =
      Brel::ConnectSelfEnding(UpdateSignal, [self = weak_from_this()](const Brel::SignalConnection& pass) {
        const std::shared_ptr<NetworkNode> node = self.lock();
        if (!node || node->RunTablePass()) pass.disconnect();
      });
}

bool NetworkNode::RunTablePass() {
  if (!transport_ || !ownTable_) return true;
  const std::uint32_t current = ownTable_->Revision();
  // The connected peers behind the current revision, grouped by the revision they acknowledged: peers
  // mostly stand at a few revisions, and one image serves every peer of a group.
  behindPeers_.clear();
  if (parentLink_ && transport_->GetState() == 0)
    if (const std::uint32_t since = parentLink_->Acknowledged(); since != current)
      behindPeers_.push_back({since, kParentSlot});
  for (std::size_t i = 0; i < childLinks_.size(); ++i) {
    const int slot = static_cast<int>(i);
    if (transport_->GetPeerState(slot) != 0) continue;
    if (const std::uint32_t since = childLinks_[i]->Acknowledged(); since != current)
      behindPeers_.push_back({since, slot});
  }
  std::sort(behindPeers_.begin(), behindPeers_.end());

  std::uint8_t* message = messageBuffer_.data();
  constexpr int kImageCapacity = static_cast<int>(kMaxMessageBytes - kTableUpdateHeaderBytes);
  std::uint32_t messageBytes = 0;
  for (std::size_t i = 0; i < behindPeers_.size(); ++i) {
    const auto [since, slot] = behindPeers_[i];
    if (i == 0 || behindPeers_[i - 1].first != since) {
      std::uint32_t upTo = since;
      const int length =
          ownTable_->BuildUpdate(message + kTableUpdateHeaderBytes, kImageCapacity, since, &upTo);
      EncodeTableUpdateHeader(message, upTo);
      // Nothing fits only for a record larger than a payload, which the table refuses to hold.
      messageBytes = length > 0 ? static_cast<std::uint32_t>(kTableUpdateHeaderBytes + length) : 0;
    }
    if (messageBytes == 0) continue;
    if (slot == kParentSlot)
      transport_->SendToServer(message, messageBytes);
    else
      transport_->SendTo(slot, message, messageBytes);
  }
  return behindPeers_.empty();
}

void NetworkNode::HandleFromChild(int index, std::span<const std::uint8_t> payload) {
  NetworkLink* link = ChildLink(index);
  if (!link) return;
  HandleTableMessage(*link, payload, [this, index](const void* data, std::uint32_t size) {
    transport_->SendTo(index, data, size);
  });
  scriptMessages_.Receive(index, *link, payload);
}

void NetworkNode::HandleFromParent(std::span<const std::uint8_t> payload) {
  if (!parentLink_) return;
  if (acceptsUndelivered_.load() == 0)
    HandleTableMessage(*parentLink_, payload, [this](const void* data, std::uint32_t size) {
      transport_->SendToServer(data, size);
    });
  scriptMessages_.Receive(ScriptMessages::kParent, *parentLink_, payload);
}

void NetworkNode::HandleTableMessage(NetworkLink& link, std::span<const std::uint8_t> payload,
                                     const std::function<void(const void*, std::uint32_t)>& send) {
  const std::optional<std::uint8_t> type = MessageType(payload);
  if (!type || !ownTable_) return;
  if (*type == static_cast<std::uint8_t>(FrameworkMessage::kTableAck)) {
    if (const std::optional<std::uint32_t> revision = DecodeTableAck(payload))
      link.Acknowledge(*revision, ownTable_->Revision());
  } else if (*type == static_cast<std::uint8_t>(FrameworkMessage::kTableUpdate)) {
    const std::optional<TableUpdateView> update = DecodeTableUpdate(payload);
    if (!update) return;
    const UpdateOutcome outcome =
        link.Table()->ApplyUpdate(update->image.data(), static_cast<int>(update->image.size()));
    // A refused image is not acknowledged: the sender keeps offering the changes.
    if (outcome != UpdateOutcome::kApplied && outcome != UpdateOutcome::kOlderRevision) return;
    std::uint8_t ack[kTableAckBytes];
    EncodeTableAck(ack, update->revision);
    send(ack, kTableAckBytes);
  }
}

// ---- the input session ----

void NetworkNode::BeginSyncInput(const Sqrat::Object& device, SQInteger playerCount, bool value) {
  constexpr SQInteger kMaxPlayers = 255;
  const SQInteger most = HasParent() ? kMaxPlayers : static_cast<SQInteger>(childLinks_.size()) + 1;
  if (playerCount < 1 || playerCount > most)
    throw std::invalid_argument("BeginSyncInput: " + std::to_string(playerCount) + " players is outside 1-" +
                                std::to_string(most));
  skipCount_ = 0;
  auto session = std::make_shared<NetworkInputSession>(inputClock_);
  session->Init(static_cast<int>(playerCount), value, device, GetMainVM(), recorder_, device_);
  SetUpSession(*session, static_cast<int>(playerCount));
  std::shared_ptr<NetworkInputSession> ended;
  {
    std::lock_guard hold(sessionLock_);
    if (previousSession_ != currentSession_) {
      previousSession_ = currentSession_;
      ended = previousSession_;
    }
    currentSession_ = std::move(session);
  }
  if (ended) ended->End();
}

bool NetworkNode::SyncInput() {
  const std::shared_ptr<NetworkInputSession> session = CurrentSession();
  if (!session || (HasParent() && session->Id() == 0)) return false;
  if (skipCount_ > 0) return skipCount_-- > 1;
  if (!SessionReady(*session)) return false;
  session->Step();
  const int available = session->Available();
  if (available == 0) {
    skipCount_ = 0;
    return false;
  }
  skipCount_ = std::max(available - 1, 1);
  return true;
}

void NetworkNode::SetLocalInputDevice(const Sqrat::Object& device) {
  if (const std::shared_ptr<NetworkInputSession> session = CurrentSession()) session->SetDevice(device);
}

std::shared_ptr<NetworkInputSession> NetworkNode::CurrentSession() const {
  std::lock_guard hold(sessionLock_);
  return currentSession_;
}

std::shared_ptr<NetworkInputSession> NetworkNode::PreviousSession() const {
  std::lock_guard hold(sessionLock_);
  return previousSession_;
}

InputPartner NetworkNode::PartnerOn(int slot) {
  if (slot == NetworkInputSession::kFromParent)
    return {[this](const void* data, std::uint32_t size) {
              if (transport_) transport_->SendToServer(data, size);
            },
            [this] { return transport_ ? transport_->GetRTT() : 0u; },
            [this] {
              if (transport_) transport_->Leave();
            }};
  return {[this, slot](const void* data, std::uint32_t size) {
            if (transport_) transport_->SendTo(slot, data, size);
          },
          [this, slot] { return transport_ ? transport_->GetPeerRTT(slot) : 0u; },
          [this, slot] {
            if (transport_) transport_->Kick(slot, false);
          }};
}

void NetworkNode::HandleInputMessage(int fromSlot, std::span<const std::uint8_t> payload) {
  const std::optional<std::uint8_t> type = MessageType(payload);
  if (!type) return;
  std::shared_ptr<NetworkInputSession> current, previous;
  {
    std::lock_guard hold(sessionLock_);
    current = currentSession_;
    previous = previousSession_;
  }
  if (*type == static_cast<std::uint8_t>(FrameworkMessage::kSyncStart)) {
    const std::optional<SyncStartView> start = DecodeSyncStart(payload);
    if (!start || fromSlot != NetworkInputSession::kFromParent || !current || start->sessionId == 0) return;
    if (previous && previous->Id() == start->sessionId) return;
    // An index outside the session would send and read past the frames message.
    if (start->playerCount != current->PlayerCount() || start->playerIndex == 0 ||
        start->playerIndex >= start->playerCount)
      return;
    if (current->Id() == 0) current->Start(start->sessionId, start->playerIndex);
  } else if (*type == static_cast<std::uint8_t>(FrameworkMessage::kInputFrames)) {
    const std::optional<InputFramesView> frames = DecodeInputFrames(payload);
    if (!frames || frames->sessionId == 0) return;
    if (current && current->Id() == frames->sessionId)
      current->HandleInputFrames(*frames, fromSlot);
    else if (previous && previous->Id() == frames->sessionId)
      previous->HandleLateFrames(*frames, fromSlot);
  } else if (*type == static_cast<std::uint8_t>(FrameworkMessage::kSyncEnd)) {
    if (const std::optional<SyncEndView> end = DecodeSyncEnd(payload); end && current)
      current->HandleSyncEnd(*end, fromSlot);
  }
}

}  // namespace Torvan
