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
