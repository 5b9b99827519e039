#pragma once
// Torvan::NetworkNode: the base of the server and client nodes behind the script classes NetworkServer
// and NetworkClient. It receives the transport's reports (on the transport's threads), keeps the links
// to the parent and the children with their replicated tables, and replicates its own table to them.
//
// Threads:
//   - connection events (join, loss, connect accepted or rejected, parent lost) are copied and posted
//     as one-shot slots of UpdateSignal holding a weak reference to the node; there, on the game thread,
//     the script callbacks run with the stored `torvan` table as `this`. A script error stops at its
//     slot. Events of a node gone meanwhile do nothing.
//   - TableAck and TableUpdate are handled on the receiving thread: acknowledgements recorded, updates
//     applied to the link's replica (and acknowledged unless the replica refused them).
//   - ScriptMessage and ScriptAck go to the node's script messages (script_messages.h).
//   - SyncStart, InputFrames and SyncEnd go to the input sessions on the receiving thread; the game
//     thread begins and steps them (network_input_session.h). One lock guards the session pointers.
//   - the table update pass runs on the game thread in a self-ending slot of UpdateSignal, from a
//     change of the own table (or a new child) until every connected peer has acknowledged the current
//     revision; it sends each peer the changes after the revision that peer acknowledged, as many as
//     one payload carries, and the next pass goes on from the next acknowledgement.
//
// The script object owns the transport beside the node and closes it before it drops the node, so no
// transport thread calls a destroyed node. Nodes are made shared (the posted slots lock them).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <sqrat.h>

#include "host/threads/engine_signals.h"
#include "net/nodes/network_input_session.h"
#include "net/nodes/network_link.h"
#include "net/nodes/script_messages.h"
#include "net/nodes/node_streaming.h"
#include "net/tables/network_table_src.h"
#include "net/transport/iudp.h"

namespace Torvan {

// The script callbacks of a node, in the order the script properties list them.
struct NetworkCallbacks {
  Sqrat::Object ConnectRequest;
  Sqrat::Object DisconnectChild;
  Sqrat::Object ReceiveFromChild;
  Sqrat::Object ConnectComplete;
  Sqrat::Object ConnectReject;
  Sqrat::Object DisconnectParent;
  Sqrat::Object ReceiveFromParent;
};

class NetworkNode : public Brel::IUDPReceiveCallback, public std::enable_shared_from_this<NetworkNode> {
 public:
  NetworkNode();
  // Releases the script objects it holds through ReleaseSqratObjectHook.
  ~NetworkNode() override;
  NetworkNode(const NetworkNode&) = delete;
  NetworkNode& operator=(const NetworkNode&) = delete;

  // Registers as the transport's callback, makes a new own table, new replicas (the parent's on a
  // client, maxChildren children's) and their script instances, and opens the transport with
  // maxChildren slots on `port`. A node already initialised closes its transport first, so no report
  // reaches the links while they are replaced. False when the transport cannot be opened (the tables
  // are replaced all the same). maxChildren at most 255.
  bool Init(Brel::IUDP* transport, std::uint16_t port, std::uint32_t maxChildren);

  // Null before Init.
  Brel::IUDP* Transport() const { return transport_; }

  // Brel::IUDPReceiveCallback: connection events, posted to the game thread.
  void OnPeerJoined(int index, std::uint32_t value, const void* data, std::uint32_t size) override;
  void OnPeerLost(int index) override;
  void OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) override;
  void OnConnectRejected(std::uint32_t value, const void* data, std::uint32_t size) override;
  void OnDisconnected() override;

  // Script-facing state; null objects before Init.
  NetworkCallbacks callbacks;
  const Sqrat::Object& TableThis() const { return tableThis_; }
  const Sqrat::Object& TableParent() const { return tableParent_; }
  const Sqrat::Object& TableChild() const { return tableChild_; }
  // The input session's objects, made by the input session.
  const Sqrat::Object& Device() const { return device_; }
  const Sqrat::Object& Recorder() const { return recorder_; }

  // The input session (game thread). BeginSyncInput raises a script error (std::invalid_argument) for
  // 0 players, more than 255, or on a server more players than its children and itself.
  void BeginSyncInput(const Sqrat::Object& device, SQInteger playerCount, bool value);
  bool SyncInput();
  void SetLocalInputDevice(const Sqrat::Object& device);
  // Milliseconds: a server's round trip to player k's slot k - 1 (0 for itself), a client's to its
  // parent for player 0 (0 for the others).
  virtual std::uint32_t GetInputDelay(SQInteger player) = 0;
  std::shared_ptr<NetworkInputSession> CurrentSession() const;
  std::shared_ptr<NetworkInputSession> PreviousSession() const;
  // The clock of the sessions begun from now on (tests run them on a virtual one).
  void SetInputClock(NanosecondClock clock) { inputClock_ = std::move(clock); }

  // Native views, for the sessions and for tests. Null before Init (the parent link on a server).
  const std::shared_ptr<NetworkTableSrc>& OwnTable() const { return ownTable_; }
  NetworkLink* ParentLink() const { return parentLink_.get(); }
  NetworkLink* ChildLink(int index) const;
  std::size_t ChildCount() const { return childLinks_.size(); }

  // Whether the table update slot is connected.
  bool TablePassScheduled() const { return tablePass_.connected(); }
  // Connects the table update slot unless it is connected already (game thread).
  void ScheduleTablePass();
  // One table update pass (game thread): true when it sent nothing, every connected peer being current.
  bool RunTablePass();

  // The script messages sent and received over the node's links.
  ScriptMessages& Messages() { return scriptMessages_; }
  // Streaming: BeginStreaming, EndStreaming, BeginStreamingPlay, StreamingPlay and their messages.
  NodeStreaming& Streaming() { return streaming_; }

 protected:
  // Whether the node keeps a parent link (a client).
  virtual bool HasParent() const = 0;

  // TableAck and TableUpdate from a child or from the parent; other types are left to the caller, and
  // refused lengths are dropped. Receiving thread.
  void HandleFromChild(int index, std::span<const std::uint8_t> payload);
  void HandleFromParent(std::span<const std::uint8_t> payload);
  // SyncStart (from the parent only), InputFrames and SyncEnd; other types are left to the caller.
  // `fromSlot` is a child slot or NetworkInputSession::kFromParent. Receiving thread.
  void HandleInputMessage(int fromSlot, std::span<const std::uint8_t> payload);

  // What the node kind adds to a new session: its partners, and on a server its start. Game thread.
  virtual void SetUpSession(NetworkInputSession& session, int playerCount) = 0;
  // Whether SyncInput may step the session: a server's partners have all reported it (else SyncStart
  // goes to those that have not), a client's has been started.
  virtual bool SessionReady(NetworkInputSession& session) = 0;
  // The partner on a link: sends go to the slot (or the parent), the round trip is the link's, and a
  // silent partner is kicked (or the parent left).
  InputPartner PartnerOn(int slot);

 private:
  // `send` delivers a TableAck back to where the update came from.
  void HandleTableMessage(NetworkLink& link, std::span<const std::uint8_t> payload,
                          const std::function<void(const void*, std::uint32_t)>& send);
  void Post(std::function<void(NetworkNode&)> event);
  // Game thread: the join decision and the script callbacks of the other events.
  void DecideJoin(int index, std::uint32_t value, const std::vector<std::uint8_t>& request);
  void Accept(int index, std::uint32_t value, const std::vector<std::uint8_t>& reply);

  Brel::IUDP* transport_ = nullptr;
  std::unique_ptr<NetworkLink> parentLink_;
  // Accepts whose ConnectComplete the game thread has not delivered yet. Until then the parent's table
  // images are left unacknowledged (the parent offers them again), so that a script never sees its new
  // parent's table before it is told it joined.
  std::atomic<int> acceptsUndelivered_{0};
  Sqrat::Object tableParent_;
  std::vector<std::unique_ptr<NetworkLink>> childLinks_;
  Sqrat::Object tableChild_;
  std::shared_ptr<NetworkTableSrc> ownTable_;
  Sqrat::Object tableThis_;
  Sqrat::Object device_;
  Sqrat::Object recorder_;
  // Guards the two session pointers, which the receiving thread reads.
  mutable std::mutex sessionLock_;
  std::shared_ptr<NetworkInputSession> currentSession_;
  std::shared_ptr<NetworkInputSession> previousSession_;
  int skipCount_ = 0;
  NanosecondClock inputClock_ = SteadyNanoseconds;
  std::vector<std::uint8_t> messageBuffer_;
  Brel::SignalConnection tablePass_;
  // The pass's peers that lack the current revision: (acknowledged revision, slot or kParentSlot).
  static constexpr int kParentSlot = -1;
  std::vector<std::pair<std::uint32_t, int>> behindPeers_;
  ScriptMessages scriptMessages_{*this};
  // A completed play session replaces the node's device and recorder objects.
  friend class NodeStreaming;
  NodeStreaming streaming_{*this};
};

}  // namespace Torvan
