#pragma once
// A transport that only records: what a node sends, accepts, rejects and opens, with peer and
// connection states a test sets. Tests call the node's receive callbacks themselves, or wire two nodes
// together with NodeWire.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/transport/iudp.h"

namespace vemra::test {

class FakeTransport final : public Brel::IUDP {
 public:
  static constexpr int kToParent = -1;
  struct Sent {
    int to = kToParent;  // a child slot, or kToParent
    std::vector<std::uint8_t> bytes;
  };
  struct Decision {
    int index = 0;
    std::uint32_t value = 0;
    bool accepted = false;
    std::vector<std::uint8_t> reply;
  };

  bool Open(std::uint32_t maxPeers, std::uint16_t, const char*) override {
    calls.push_back("open " + std::to_string(maxPeers));
    peerStates.assign(maxPeers, 1);
    return openSucceeds;
  }
  void Close() override { calls.push_back("close"); }
  bool Connect(const char* host, std::uint16_t port, const void*, std::uint32_t size) override {
    calls.push_back("connect " + std::string(host ? host : "") + ":" + std::to_string(port) + " " +
                    std::to_string(size));
    return true;
  }
  void Reconnect() override { calls.push_back("reconnect"); }
  void Leave() override { calls.push_back("leave"); }
  int GetState() override { return state; }
  void SendToServer(const void* data, std::uint32_t size) override { Record(kToParent, data, size); }
  bool Reserved(std::uint32_t, const char*, int) override { return false; }
  void AcceptPeer(int index, std::uint32_t value, const void* data, int size) override {
    Decide(index, value, true, data, size);
    if (index >= 0 && index < static_cast<int>(peerStates.size())) peerStates[index] = 0;
  }
  void RejectPeer(int index, std::uint32_t value, const void* data, int size) override {
    Decide(index, value, false, data, size);
  }
  void Kick(int index, bool) override { calls.push_back("kick " + std::to_string(index)); }
  void SendTo(int index, const void* data, std::uint32_t size) override { Record(index, data, size); }
  void Broadcast(const void*, std::uint32_t) override {}
  int GetPeerState(int index) override {
    return index >= 0 && index < static_cast<int>(peerStates.size()) ? peerStates[index] : 1;
  }
  std::uint32_t GetRTT() override { return rtt; }
  std::uint32_t GetPeerRTT(int index) override {
    return index >= 0 && index < static_cast<int>(peerRtt.size()) ? peerRtt[index] : 0;
  }
  void SetCallback(Brel::IUDPReceiveCallback* to) override { callback = to; }
  std::string GetPeerAddress(int index) override { return "10.0.0." + std::to_string(index + 2) + ":5000"; }

  // Sent messages of one type, taken out of `sent`.
  std::vector<Sent> Take(std::uint8_t type) {
    std::vector<Sent> taken;
    std::deque<Sent> kept;
    for (Sent& message : sent) {
      if (!message.bytes.empty() && message.bytes[0] == type)
        taken.push_back(std::move(message));
      else
        kept.push_back(std::move(message));
    }
    sent = std::move(kept);
    return taken;
  }

  bool openSucceeds = true;
  int state = 1;                // the connection to the parent: 0 connected
  std::vector<int> peerStates;  // 0 connected
  std::uint32_t rtt = 0;        // ms, to the parent
  std::vector<std::uint32_t> peerRtt;
  Brel::IUDPReceiveCallback* callback = nullptr;
  std::vector<std::string> calls;
  std::deque<Sent> sent;
  std::vector<Decision> decisions;

 private:
  void Record(int to, const void* data, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sent.push_back({to, std::vector<std::uint8_t>(bytes, bytes + size)});
  }
  void Decide(int index, std::uint32_t value, bool accepted, const void* data, int size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    decisions.push_back(
        {index, value, accepted,
         bytes && size > 0 ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>()});
  }
};

// A client node in slot `slot` of a server node, each over a FakeTransport: Deliver hands each side
// what the other sent (through the receive callbacks, as the receiving thread would).
struct NodeWire {
  FakeTransport& server;
  FakeTransport& client;
  int slot = 0;

  void Connect() {
    server.peerStates.at(slot) = 0;
    client.state = 0;
  }
  // Delivers everything sent so far, both ways; returns how many messages went.
  int Deliver() {
    int delivered = 0;
    while (!server.sent.empty() || !client.sent.empty()) {
      std::deque<FakeTransport::Sent> fromServer = std::move(server.sent),
                                      fromClient = std::move(client.sent);
      server.sent.clear();
      client.sent.clear();
      for (const auto& message : fromServer) {
        if (message.to != slot) continue;
        client.callback->OnReceiveFromServer(message.bytes.data(),
                                             static_cast<std::uint32_t>(message.bytes.size()));
        ++delivered;
      }
      for (const auto& message : fromClient) {
        if (message.to != FakeTransport::kToParent) continue;
        server.callback->OnReceiveFromPeer(slot, message.bytes.data(),
                                           static_cast<std::uint32_t>(message.bytes.size()));
        ++delivered;
      }
    }
    return delivered;
  }
};

}  // namespace vemra::test
