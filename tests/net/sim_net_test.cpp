// The simulated network itself: its impairments follow their settings and repeat with the seed.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "net/support/recording_callback.h"
#include "net/support/sim_net.h"

namespace {

using namespace Brel::Net;
using vemra::test::LinkImpairment;
using vemra::test::RecordingCallback;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kPeer = MakeEndpoint(10, 0, 0, 2, 5000);

// What the server receives of 2000 numbered payloads from its peer, one a millisecond.
std::vector<int> Deliveries(std::uint64_t seed, const LinkImpairment& impairment) {
  SimNet net(seed);
  SimNet::Node& server = net.AddNode(kServer, 1);
  SimNet::Node& peer = net.AddNode(kPeer, 1);
  RecordingCallback events;
  server.Core().SetCallback(&events);
  server.Core().AdoptPeer(0, kPeer, 1);
  peer.Core().AdoptServer(kServer, 1, 0);
  net.SetLink(kPeer, kServer, impairment);
  for (int i = 0; i < 2000; ++i) {
    const std::string payload = std::to_string(i);
    peer.Core().SendToServer(payload.data(), static_cast<std::uint32_t>(payload.size()));
    net.Advance(1);
  }
  net.Advance(1000);
  std::vector<int> arrivals;
  for (const std::string& event : events.Events())
    arrivals.push_back(std::stoi(event.substr(8)));  // "peer 0 'N'"
  return arrivals;
}

TEST(SimNet, LinksLoseDuplicateReorderAndDelayAsSetAndRepeatWithTheSeed) {
  const LinkImpairment impairment{.loss = 0.2, .duplicate = 0.1, .reorder = 0.1, .delay = 30, .jitter = 0};
  const auto arrivals = Deliveries(5, impairment);
  EXPECT_EQ(arrivals, Deliveries(5, impairment));
  EXPECT_NE(arrivals, Deliveries(6, impairment));
  std::set<int> seen;
  int duplicates = 0, reordered = 0, highest = -1;
  for (int n : arrivals) {
    if (!seen.insert(n).second) {
      ++duplicates;
      continue;
    }
    if (n < highest) ++reordered;
    highest = std::max(highest, n);
  }
  EXPECT_NEAR(1 - seen.size() / 2000.0, 0.2, 0.04);
  EXPECT_NEAR(duplicates / static_cast<double>(seen.size()), 0.1, 0.04);
  EXPECT_GT(reordered, 0);
}

TEST(SimNet, PartitionsCutBothWaysUntilHealed) {
  SimNet net;
  SimNet::Node& server = net.AddNode(kServer, 1);
  SimNet::Node& peer = net.AddNode(kPeer, 1);
  RecordingCallback events;
  server.Core().SetCallback(&events);
  peer.Core().SetCallback(&events);
  server.Core().AdoptPeer(0, kPeer, 1);
  peer.Core().AdoptServer(kServer, 1, 0);
  net.SetPartition(kServer, kPeer, true);
  server.Core().SendTo(0, "a", 1);
  peer.Core().SendToServer("b", 1);
  net.Advance(10);
  EXPECT_TRUE(events.Events().empty());
  net.SetPartition(kServer, kPeer, false);
  server.Core().SendTo(0, "c", 1);
  net.Advance(10);
  EXPECT_EQ(events.Events(), std::vector<std::string>{"server 'c'"});
}

}  // namespace

namespace {

TEST(SimNet, RoutersMapOnePortPerInsideEndpointAndLetInOnlyWhomItSentTo) {
  for (const bool portPerDestination : {false, true}) {
    SCOPED_TRACE(portPerDestination ? "a port per destination" : "one port");
    SimNet net;
    const Endpoint inside = MakeEndpoint(192, 168, 1, 2, 5000);
    const std::uint32_t router = MakeEndpoint(203, 0, 113, 1, 0).address;
    net.AddNatBox(router, portPerDestination);
    net.PlaceBehind(inside, router);
    SimNet::Node& home = net.AddNode(inside, 1);
    SimNet::Node& server = net.AddNode(kServer, 1);
    SimNet::Node& peer = net.AddNode(kPeer, 1);
    RecordingCallback events, serverEvents, peerEvents;
    home.Core().SetCallback(&events);
    server.Core().SetCallback(&serverEvents);
    peer.Core().SetCallback(&peerEvents);
    const std::uint16_t serverPort = 40000;
    const std::uint16_t peerPort = portPerDestination ? 40001 : 40000;
    // Each outside node sees the inside one at the router's address, at the port mapped toward it.
    server.Core().AdoptPeer(0, {router, serverPort}, 1);
    peer.Core().AdoptPeer(0, {router, peerPort}, 1);
    net.Inject(inside, kServer, std::vector<std::uint8_t>{19, 0, 'x'});
    net.Inject(inside, kPeer, std::vector<std::uint8_t>{19, 0, 'y'});
    net.Advance(1);
    EXPECT_EQ(serverEvents.Events(), std::vector<std::string>{"peer 0 'x'"});
    EXPECT_EQ(peerEvents.Events(), std::vector<std::string>{"peer 0 'y'"});
    // Answers come in from those it sent to, at the port it was mapped to for them; others stay out.
    home.Core().AdoptServer(kServer, 1, 0);
    net.Inject(kServer, {router, serverPort}, std::vector<std::uint8_t>{18, 'a'});
    net.Inject(kPeer, {router, peerPort}, std::vector<std::uint8_t>{18, 'b'});
    net.Inject(MakeEndpoint(10, 0, 0, 66, 1), {router, serverPort}, std::vector<std::uint8_t>{18, 'c'});
    net.Inject(kServer, {router, static_cast<std::uint16_t>(peerPort + 1)},
               std::vector<std::uint8_t>{18, 'd'});
    net.Advance(1);
    // Only the server's datagram is ServerData from the server; the peer's arrives but is not from it.
    EXPECT_EQ(events.Events(), std::vector<std::string>{"server 'a'"});
    EXPECT_EQ(home.Core().Drops().Get(Brel::Net::DropReason::kSender), 1u);
  }
}

}  // namespace
