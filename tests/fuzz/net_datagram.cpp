// Any datagram from any of a few senders into transport cores in every state the dispatch and the
// joining look at: a server with connected slots, a joined slot and one receiving join data, whose
// client side knocks at a server, and a client connected to that server. A handshake pass follows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/transport/join_session.h"
#include "net/transport/transport_core.h"
#include "net_datagram_scene.h"

namespace {

using namespace Brel::Net;
using namespace vemra::fuzz::net;

class NullPort final : public DatagramPort {
 public:
  bool Send(std::span<const std::uint8_t>, const Endpoint&) override { return true; }
};

class NullCallback final : public Brel::IUDPReceiveCallback {
 public:
  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override {}
  void OnReceiveFromPeer(int, const void* data, std::uint32_t size) override { Touch(data, size); }
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override {}
  void OnReceiveFromServer(const void* data, std::uint32_t size) override { Touch(data, size); }

 private:
  // Reads every byte handed out, so a payload that reaches past the datagram shows.
  static void Touch(const void* data, std::uint32_t size) {
    volatile std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < size; ++i) sum = sum + static_cast<const std::uint8_t*>(data)[i];
  }
};

// Time stands at 1000 ms; a started handshake keeps its pass for the target to run once.
class StillHost final : public JoinHost {
 public:
  std::uint32_t Now() override { return 1000; }
  void Pause(std::uint32_t) override {}
  void StartHandshake(HandshakePass pass) override { pass_ = std::move(pass); }
  void StopHandshake() override { pass_ = nullptr; }
  void RunPass() {
    if (pass_) pass_(1500);
  }

 private:
  HandshakePass pass_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  NullPort port;
  NullCallback callback;
  TransportCore server(port), client(port);
  StillHost serverHost, clientHost;
  JoinSession serverJoin(server, serverHost), clientJoin(client, clientHost);
  server.Start(5, MakeSessionId(nullptr), kServer);
  server.SetCallback(&callback);
  server.AdoptPeer(0, kPeer, kPeerToken);
  server.AdoptPeer(2, kLocalPeer, kLocalPeerToken);
  server.Slot(1).endpoint.Store(kJoiner);
  server.Slot(1).state = kJoined;
  const std::uint8_t firstChunk[512] = {};
  server.Slot(3).endpoint.Store(kForger);
  server.Slot(3).token = kReceivingToken;
  server.Slot(3).joinData.Add(FragmentAt(1000, 0), firstChunk);
  server.Slot(3).state = kReceivingJoinData;
  server.BeginKnocking(std::span(&kUpstream, 1));
  client.Start(2, MakeSessionId(nullptr), kPeer);
  client.SetCallback(&callback);
  client.AdoptServer(kServer, kPeerToken, 0);
  const Endpoint& sender = kSenders[(data[0] & ~kToClient) % std::size(kSenders)];
  TransportCore& target = data[0] & kToClient ? client : server;
  const std::span<const std::uint8_t> datagram(data + 1, size - 1);
  target.Dispatch(datagram, sender, 1000);
  target.KeepAliveStep(2000);
  (&target == &server ? serverHost : clientHost).RunPass();
  return 0;
}
