// Keep-alive rounds, round-trip times and the loss of silent peers, on the simulated network's clock.
#include <gtest/gtest.h>

#include <vector>

#include "net/support/recording_callback.h"
#include "net/support/sim_net.h"
#include "net/transport/packets.h"

namespace {

using namespace Brel::Net;
using vemra::test::RecordingCallback;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kFar = MakeEndpoint(10, 0, 0, 50, 5000);

Endpoint PeerAt(int i) { return MakeEndpoint(10, 0, 1, static_cast<std::uint8_t>(i), 5000); }

// A server whose keep-alive runs, with `peers` connected nodes that run theirs too.
struct Tree {
  SimNet net;
  SimNet::Node& server;
  std::vector<SimNet::Node*> peers;
  RecordingCallback serverEvents;
  RecordingCallback peerEvents;

  Tree(int peerCount, std::uint32_t maxPeers = 4) : server(net.AddNode(kServer, maxPeers, true)) {
    server.Core().SetCallback(&serverEvents);
    for (int i = 0; i < peerCount; ++i) {
      SimNet::Node& peer = net.AddNode(PeerAt(i), 2, true);
      server.Core().AdoptPeer(i, PeerAt(i), 100u + i);
      peer.Core().AdoptServer(kServer, 100u + i, i);
      peer.Core().SetCallback(&peerEvents);
      peers.push_back(&peer);
    }
  }
  std::vector<std::uint32_t> PingTimes(int peer) {
    std::vector<std::uint32_t> times;
    for (const auto& sent : net.Sent(kServer, PeerAt(peer), kPing)) times.push_back(sent.time);
    return times;
  }
};

TEST(KeepAlive, RoundsLast1001MsAloneAndStepsOf251MsWithThreePeers) {
  SimNet net;
  SimNet::Node& alone = net.AddNode(kServer, 4);
  EXPECT_EQ(alone.Core().KeepAliveStep(0), 1001u);
  EXPECT_EQ(alone.Core().KeepAliveStep(1001), 1001u);

  Tree tree(3);
  tree.net.Advance(6000);
  // The first round steps 1001 ms (no peer counted before it), the later ones 251 ms per peer.
  const auto times = tree.PingTimes(0);
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(times[0], 0u);
  EXPECT_EQ(times[1], 4 * 1001u);
  EXPECT_EQ(times[2] - times[1], 4 * 251u);
  EXPECT_EQ(tree.PingTimes(1)[1] - tree.PingTimes(0)[1], 251u);
  EXPECT_EQ(tree.PingTimes(2)[1] - tree.PingTimes(1)[1], 251u);
}

TEST(KeepAlive, ConnectedPeersStayAndMeasureTheirRoundTrips) {
  Tree tree(2);
  for (SimNet::Node* peer : tree.peers) tree.net.SetLink(kServer, peer->Address(), {.delay = 20});
  tree.net.Advance(30000);
  EXPECT_TRUE(tree.serverEvents.Events().empty());
  EXPECT_TRUE(tree.peerEvents.Events().empty());
  EXPECT_EQ(tree.server.Core().GetPeerState(1), kConnected);
  EXPECT_EQ(tree.server.Core().GetPeerRTT(0), 20u);
  EXPECT_EQ(tree.peers[0]->Core().GetRTT(), 20u);
  // Statuses report the peers' free slots (maxPeers 2, none connected) to the server.
  EXPECT_EQ(tree.server.Core().Slot(0).freeSlots.load(), 2u);
}

TEST(KeepAlive, RoundTripIsTheMeanOfTheLast32Samples) {
  SimNet net;
  SimNet::Node& server = net.AddNode(kServer, 1);
  server.Core().AdoptPeer(0, kFar, 5);
  auto sample = [&](std::uint32_t ms) {
    net.ClearLog();
    server.Core().KeepAliveStep(net.Now());
    ASSERT_EQ(net.Sent(kServer, kFar, kPing).size(), 1u);
    net.Advance(ms);
    std::uint8_t reply[PingReply::kSize];
    net.Inject(kFar, kServer, {reply, Encode(PingReply{0, 5, 0}, reply)});
    net.Advance(0);
    server.Core().KeepAliveStep(net.Now());  // the round's end
    server.Core().Slot(0).silence = 0;       // replies alone do not keep a peer
  };
  EXPECT_EQ(server.Core().GetPeerRTT(0), kUnmeasuredRoundTrip);
  sample(40);
  EXPECT_EQ(server.Core().GetPeerRTT(0), 40u);
  sample(60);
  EXPECT_EQ(server.Core().GetPeerRTT(0), 50u);
  for (int i = 0; i < 31; ++i) sample(60);
  EXPECT_EQ(server.Core().GetPeerRTT(0), 60u);
}

TEST(KeepAlive, SilentPeersAreLostOnceAfter10Rounds) {
  Tree tree(2);
  tree.net.SetPartition(kServer, PeerAt(1), true);
  tree.net.Advance(9 * 1001);
  EXPECT_TRUE(tree.serverEvents.Events().empty());
  tree.net.Advance(3000);
  EXPECT_EQ(tree.serverEvents.Events(), std::vector<std::string>{"lost 1"});
  EXPECT_EQ(tree.peerEvents.Events(), std::vector<std::string>{"disconnected"});
  EXPECT_EQ(tree.server.Core().GetPeerState(1), kFree);
  EXPECT_EQ(tree.peers[1]->Core().GetState(), kFree);
  EXPECT_EQ(tree.server.Core().GetPeerState(0), kConnected);
  tree.net.Advance(20000);
  EXPECT_EQ(tree.serverEvents.Events().size(), 1u);
}

TEST(KeepAlive, StatusesWithAnotherTokenAreNeitherAnsweredNorCounted) {
  Tree tree(1);
  tree.server.Core().AdoptPeer(0, PeerAt(0), 999);  // the server expects another attempt's token
  tree.net.Advance(13000);
  EXPECT_TRUE(tree.net.Sent(kServer, PeerAt(0), kStatusReply).empty());
  EXPECT_FALSE(tree.net.Sent(PeerAt(0), kServer, kStatus).empty());
  EXPECT_EQ(tree.serverEvents.Events(), std::vector<std::string>{"lost 0"});
}

TEST(KeepAlive, JoinedSlotsWithoutADecisionFreeUpWithoutAReport) {
  SimNet net;
  SimNet::Node& server = net.AddNode(kServer, 2, true);
  RecordingCallback events;
  server.Core().SetCallback(&events);
  server.Core().Slot(1).state = kJoined;
  net.Advance(8 * 1001);
  EXPECT_EQ(server.Core().GetPeerState(1), kJoined);
  net.Advance(1001);
  EXPECT_EQ(server.Core().GetPeerState(1), kFree);
  EXPECT_TRUE(events.Events().empty());
}

TEST(KeepAlive, FreeCountsInStatusesAreClampedTo65535) {
  // A peer whose own peers report huge subtrees sends its server a clamped sum, not a wrapped one.
  SimNet net;
  SimNet::Node& middle = net.AddNode(kServer, 3);
  middle.Core().AdoptServer(kFar, 1, 0);
  for (int i = 0; i < 3; ++i) {
    middle.Core().AdoptPeer(i, PeerAt(i), 7);
    middle.Core().Slot(i).subtreeFreeSlots = 65535;
  }
  for (int i = 0; i < 4; ++i) middle.Core().KeepAliveStep(net.Now());
  const auto statuses = net.Sent(kServer, kFar, kStatus);
  ASSERT_EQ(statuses.size(), 1u);
  const auto status = DecodeStatus(statuses[0].bytes);
  EXPECT_EQ(status->freeSlots, 0u);
  EXPECT_EQ(status->subtreeFreeSlots, 65535u);
}

TEST(Payloads, SizesBelow1280AreSentAndLargerOnesAreNot) {
  Tree tree(1);
  SimNet::Node& peer = *tree.peers[0];
  const std::vector<std::uint8_t> largest(1279, 'x'), tooLarge(1280, 'x');
  tree.server.Core().SendTo(0, largest.data(), 1279);
  tree.server.Core().SendTo(0, tooLarge.data(), 1280);
  tree.server.Core().SendTo(1, largest.data(), 10);  // a free slot
  tree.server.Core().SendTo(4, largest.data(), 10);  // beyond maxPeers
  tree.server.Core().Broadcast(tooLarge.data(), 1280);
  tree.server.Core().Broadcast(largest.data(), 3);
  peer.Core().SendToServer(largest.data(), 1279);
  peer.Core().SendToServer(tooLarge.data(), 1280);
  tree.net.Advance(0);
  const auto toPeer = tree.net.Sent(kServer, PeerAt(0), kServerData);
  ASSERT_EQ(toPeer.size(), 2u);
  EXPECT_EQ(toPeer[0].bytes.size(), 1280u);
  EXPECT_EQ(toPeer[1].bytes.size(), 4u);
  const auto toServer = tree.net.Sent(PeerAt(0), kServer, kPeerData);
  ASSERT_EQ(toServer.size(), 1u);
  EXPECT_EQ(toServer[0].bytes.size(), 1281u);
  EXPECT_EQ(tree.serverEvents.Events(), std::vector<std::string>{"peer 0 1279 bytes"});
  EXPECT_EQ(tree.peerEvents.Events(), (std::vector<std::string>{"server 1279 bytes", "server 'xxx'"}));
}

TEST(Payloads, KickAndLeaveReportOnceAndNotifyTheOtherSide) {
  Tree tree(2);
  tree.server.Core().Kick(1, false);
  tree.server.Core().Kick(1, false);
  tree.peers[0]->Core().Leave();
  tree.peers[0]->Core().Leave();
  tree.net.Advance(0);
  EXPECT_EQ(tree.serverEvents.Events(), std::vector<std::string>{"lost 1"});
  EXPECT_EQ(tree.peerEvents.Events(), std::vector<std::string>{"disconnected"});
  ASSERT_EQ(tree.net.Sent(kServer, PeerAt(1), kKickNotice).size(), 1u);
  const auto leave = tree.net.Sent(PeerAt(0), kServer, kLeaveNotice);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(DecodeLeaveNotice(leave[0].bytes)->token, 100u);
}

}  // namespace
