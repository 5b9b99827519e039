#pragma once
// A simulated datagram network on a virtual clock: protocol cores attached as nodes send through it,
// and Advance delivers their datagrams and runs their keep-alive steps in time order, so one test steps
// several nodes through seconds of protocol in microseconds. Links drop, duplicate, reorder, delay and
// cut datagrams from one seeded generator, so a run repeats exactly. Nodes may join servers (their
// handshake passes run on the virtual clock) and may sit behind address-translating routers (NatBox).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <queue>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "net/transport/datagram_port.h"
#include "net/transport/endpoint.h"
#include "net/transport/join_host.h"
#include "net/transport/join_session.h"
#include "net/transport/transport_core.h"

namespace vemra::test {

using Brel::Net::Endpoint;

struct LinkImpairment {
  double loss = 0;           // chance a datagram is lost
  double duplicate = 0;      // chance it arrives twice
  double reorder = 0;        // chance it is held back behind later ones
  std::uint32_t delay = 0;   // ms every datagram takes
  std::uint32_t jitter = 0;  // up to this many ms more
};

// One datagram as it left a node (or was injected), for tests to look at.
struct SentDatagram {
  std::uint32_t time = 0;
  Endpoint from;
  Endpoint to;
  std::vector<std::uint8_t> bytes;
};

// A home router: endpoint-independent mapping (one public port per inside endpoint, whatever it sends
// to) and address-and-port-dependent filtering (a datagram comes in only from an endpoint the inside one
// has sent to). With `portPerDestination` each destination gets a port of its own instead, as a router
// does whose mapping changes port.
struct NatBox {
  std::uint32_t publicAddress = 0;
  bool portPerDestination = false;
  std::uint16_t nextPort = 40000;
  std::map<std::pair<Endpoint, Endpoint>, std::uint16_t> mappings;  // (inside, destination) -> port
  std::map<std::uint16_t, Endpoint> insideOf;                       // port -> inside endpoint
  std::map<std::pair<std::uint16_t, Endpoint>, bool> allowed;       // (port, remote) that may come in

  // The public endpoint of `inside` sending to `to`; opens the way back from `to`.
  Endpoint Outbound(const Endpoint& inside, const Endpoint& to);
  // The inside endpoint a datagram from `from` to public `port` reaches, or nothing (filtered).
  std::optional<Endpoint> Inbound(std::uint16_t port, const Endpoint& from) const;
};

class SimNet {
 public:
  class Node final : public Brel::Net::DatagramPort, public Brel::Net::JoinHost {
   public:
    Node(SimNet& net, const Endpoint& endpoint) : net_(net), endpoint_(endpoint), core_(*this) {}
    bool Send(std::span<const std::uint8_t> datagram, const Endpoint& to) override;
    const Endpoint& Address() const { return endpoint_; }
    Brel::Net::TransportCore& Core() { return core_; }
    // Installs the joining of servers on the core.
    void EnableJoining() { join_ = std::make_unique<Brel::Net::JoinSession>(core_, *this); }
    Brel::Net::JoinSession& Join() { return *join_; }

    // JoinHost: virtual time, no pauses between fragments, passes as events.
    std::uint32_t Now() override { return net_.Now(); }
    void Pause(std::uint32_t) override {}
    void StartHandshake(HandshakePass pass) override;
    void StopHandshake() override { ++handshake_; }

   private:
    void SchedulePass(std::uint64_t handshake, std::uint32_t time);

    SimNet& net_;
    Endpoint endpoint_;
    Brel::Net::TransportCore core_;
    std::unique_ptr<Brel::Net::JoinSession> join_;
    HandshakePass pass_;
    std::uint64_t handshake_ = 0;  // passes of an earlier handshake find it moved on and end
  };

  explicit SimNet(std::uint64_t seed = 1) : random_(seed) {}

  // A node whose core is started with maxPeers slots; with keepAlive its keep-alive steps run from now.
  Node& AddNode(const Endpoint& endpoint, std::uint32_t maxPeers, bool keepAlive = false);
  // A router at `publicAddress`; nodes added behind it reach the rest through it and it through them.
  NatBox& AddNatBox(std::uint32_t publicAddress, bool portPerDestination = false);
  void PlaceBehind(const Endpoint& inside, std::uint32_t publicAddress);
  void SetLink(const Endpoint& from, const Endpoint& to, const LinkImpairment& impairment);
  // The impairment of every link without one of its own.
  void SetDefaultLink(const LinkImpairment& impairment) { defaultLink_ = impairment; }
  // Cuts (or heals) both directions between two endpoints.
  void SetPartition(const Endpoint& a, const Endpoint& b, bool cut);
  // A datagram from any endpoint (a forger's too) into the network, through the link's impairments.
  void Inject(const Endpoint& from, const Endpoint& to, std::span<const std::uint8_t> datagram);

  std::uint32_t Now() const { return now_; }
  // Runs everything due up to now + ms, in time order, and leaves the clock there.
  void Advance(std::uint32_t ms);

  // Every datagram sent or injected since the last ClearLog, in sending order.
  const std::vector<SentDatagram>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The logged datagrams of one type from `from` to `to`.
  std::vector<SentDatagram> Sent(const Endpoint& from, const Endpoint& to, std::uint8_t type) const;

 private:
  struct Event {
    std::uint32_t time;
    std::uint64_t order;
    std::function<void()> run;
    bool operator>(const Event& other) const {
      return time != other.time ? time > other.time : order > other.order;
    }
  };
  void Schedule(std::uint32_t time, std::function<void()> run);
  void Route(const Endpoint& from, const Endpoint& to, std::vector<std::uint8_t> bytes);
  void ScheduleKeepAlive(Node& node, std::uint32_t time);

  std::mt19937_64 random_;
  std::uint32_t now_ = 0;
  std::uint64_t order_ = 0;
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
  std::map<Endpoint, std::unique_ptr<Node>> nodes_;
  std::map<std::pair<Endpoint, Endpoint>, LinkImpairment> links_;
  LinkImpairment defaultLink_;
  std::map<std::pair<Endpoint, Endpoint>, bool> cut_;
  std::vector<SentDatagram> log_;
  std::map<std::uint32_t, NatBox> boxes_;     // by public address
  std::map<Endpoint, std::uint32_t> behind_;  // inside endpoint -> its box's public address
};

}  // namespace vemra::test
