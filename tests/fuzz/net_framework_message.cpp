// Framework messages as nodes receive them: a client node, which takes messages from its children
// and from its parent, and a server node, which takes the children's too, both in a three-player input
// session, fed a run of payloads. Input: records of u8 selector, u8 length, that many payload bytes.
// Selector bit 0: from the parent (else from the child in slot (selector >> 1) % 4, to both nodes);
// bit 5: fire the update signal afterwards (stream requests, header completion, stream end); bit 6:
// both nodes step their input sessions afterwards; bit 7: run a table update pass afterwards. The
// client plays its parent's stream, and a serving session over the server's input session answers
// every stream request, its replies held to the payload limit.
// Whatever arrives, no acknowledgement may pass the node's current revision, no replica may pass its
// limits, no track its word limit or the session's window, no link more script messages waiting or
// sequences remembered than its limits, and no message the nodes build may pass the transport's
// payload limit.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "host/threads/engine_signals.h"
#include "net/nodes/framework_messages.h"
#include "input/replay/input_recorder.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_input_session.h"
#include "net/nodes/network_server_impl.h"
#include "net/nodes/network_streaming_session.h"
#include "net/nodes/stream_messages.h"
#include "net/tables/replicated_value.h"
#include "net/transport/iudp.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kChildren = 4;

// Every peer connected; sends are checked and dropped.
class DiscardingTransport final : public Brel::IUDP {
 public:
  bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
  void Close() override {}
  bool Connect(const char*, std::uint16_t, const void*, std::uint32_t) override { return false; }
  void Reconnect() override {}
  void Leave() override {}
  int GetState() override { return 0; }
  void SendToServer(const void*, std::uint32_t size) override { CheckSize(size); }
  bool Reserved(std::uint32_t, const char*, int) override { return false; }
  void AcceptPeer(int, std::uint32_t, const void*, int) override {}
  void RejectPeer(int, std::uint32_t, const void*, int) override {}
  void Kick(int, bool) override {}
  void SendTo(int index, const void*, std::uint32_t size) override {
    Check(index >= 0 && index < kChildren);
    CheckSize(size);
  }
  void Broadcast(const void*, std::uint32_t) override {}
  int GetPeerState(int index) override { return index >= 0 && index < kChildren ? 0 : 1; }
  std::uint32_t GetRTT() override { return 0; }
  std::uint32_t GetPeerRTT(int) override { return 0; }
  void SetCallback(Brel::IUDPReceiveCallback*) override {}
  std::string GetPeerAddress(int) override { return {}; }

 private:
  static void CheckSize(std::uint32_t size) { Check(size > 0 && size <= Torvan::kMaxMessageBytes); }
};

void CheckLink(Torvan::NetworkLink& link, std::uint32_t current) {
  Check(!Torvan::RevisionAfter(link.Acknowledged(), current));
  Check(link.Table()->KeyCount() <= Torvan::kMaxReplicaKeys);
  link.WithRecentSequences(
      [](const auto& recent) { Check(recent.size() <= Torvan::ScriptMessages::kMaxRecentSequences); });
}

void CheckMessages(Torvan::NetworkNode& node) {
  for (int from = Torvan::ScriptMessages::kParent; from < kChildren; ++from)
    Check(node.Messages().WaitingDeliveries(from) <= Torvan::ScriptMessages::kMaxPendingDeliveries);
}

void CheckSession(const Torvan::NetworkNode& node) {
  const std::shared_ptr<Torvan::NetworkInputSession> session = node.CurrentSession();
  Check(session->Available() >= 0 && session->Available() <= 5);
  Check(session->OwnIndex() < session->PlayerCount());
  for (int player = 0; player < session->PlayerCount(); ++player)
    Check(session->Recorder()->Track(player)->Count() <= Brel::InputRecorder::kMaxTrackWords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DiscardingTransport transport;
  auto node = std::make_shared<Torvan::NetworkClientImpl>();
  node->Init(&transport, 0, kChildren);
  // A table with a few revisions, so acknowledgements have something to be judged against.
  for (int i = 0; i < 6; ++i)
    node->OwnTable()->Assign("k" + std::to_string(i % 4), Torvan::ReplicatedValue::Integer(i),
                             Torvan::NetworkTableSrc::Assignment::kNewSlot);
  const std::uint32_t current = node->OwnTable()->Revision();
  DiscardingTransport serverTransport;
  auto server = std::make_shared<Torvan::NetworkServerImpl>();
  server->Init(&serverTransport, 0, kChildren);
  server->BeginSyncInput(Sqrat::Object(), 3, false);
  node->BeginSyncInput(Sqrat::Object(), 3, false);
  node->Streaming().BeginPlay(Sqrat::Object(), Sqrat::Object());
  // A header of three fragments.
  const std::vector<std::uint8_t> packed(1300, 0x5A);
  const Torvan::NetworkStreamingSession serving(server->CurrentSession(), packed);
  std::vector<std::uint8_t> reply;

  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::uint8_t selector = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    const std::uint8_t* payload = data + at + 2;
    at += 2 + length;
    if (selector & 1)
      node->OnReceiveFromServer(payload, static_cast<std::uint32_t>(length));
    else
      for (Torvan::NetworkNode* receiver :
           {static_cast<Torvan::NetworkNode*>(node.get()), static_cast<Torvan::NetworkNode*>(server.get())})
        receiver->OnReceiveFromPeer((selector >> 1) % kChildren, payload, static_cast<std::uint32_t>(length));
    if (const auto request = Torvan::DecodeStreamRequest({payload, length})) {
      const std::size_t replyLength = serving.Answer(*request, reply);
      Check(replyLength <= reply.size() && replyLength <= Torvan::kMaxMessageBytes);
    }
    if (selector & 0x20) Torvan::FireUpdateSignal();
    if (selector & 0x40)
      for (Torvan::NetworkNode* stepped :
           {static_cast<Torvan::NetworkNode*>(node.get()), static_cast<Torvan::NetworkNode*>(server.get())})
        while (stepped->SyncInput()) {
          for (int player = 0; player < 3; ++player)
            stepped->CurrentSession()->PlayerDevice(player)->Update();
        }
    if (selector & 0x80) node->RunTablePass();
  }
  CheckLink(*node->ParentLink(), current);
  for (int i = 0; i < kChildren; ++i) CheckLink(*node->ChildLink(i), current);
  CheckSession(*node);
  CheckSession(*server);
  CheckMessages(*node);
  CheckMessages(*server);
  if (const auto played = node->Streaming().Session()->InputSession())
    for (int track = 0; track < played->PlayerCount(); ++track)
      Check(played->Recorder()->Track(track)->Count() <= Brel::InputRecorder::kMaxTrackWords);
  // The table update slot finds the node gone and leaves the signal.
  node.reset();
  server.reset();
  Torvan::FireUpdateSignal();
  return 0;
}
