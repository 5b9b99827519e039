// The server side of joining on a simulated network: admission and the last-slot rule, redirects and
// their choice of peers, join data and the application's answer, leaves, and what forged datagrams
// cannot do. Knockers and peers are endpoints whose datagrams the tests inject and read from the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/support/join_datagrams.h"
#include "net/support/named_cases.h"
#include "net/support/recording_callback.h"
#include "net/support/sim_net.h"

namespace {

using namespace Brel::Net;
using vemra::test::Datagram;
using vemra::test::Encoded;
using vemra::test::JoinDataBlock;
using vemra::test::JoinRequest;
using vemra::test::RecordingCallback;
using vemra::test::SentDatagram;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kKnocker = MakeEndpoint(10, 0, 0, 9, 7000);
constexpr Endpoint kForger = MakeEndpoint(10, 0, 0, 66, 6666);
constexpr std::uint32_t kToken = 0xabc;

constexpr Endpoint Peer(int i) { return MakeEndpoint(10, 0, 1, static_cast<std::uint8_t>(i + 1), 5000); }

std::vector<std::uint8_t> Block(std::size_t size) {
  std::vector<std::uint8_t> block(size);
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  return block;
}

struct Server {
  SimNet net;
  SimNet::Node& node;
  RecordingCallback events;

  explicit Server(std::uint32_t maxPeers, bool withCallback = true, bool keepAlive = false)
      : node(net.AddNode(kServer, maxPeers, keepAlive)) {
    node.EnableJoining();
    if (withCallback) node.Core().SetCallback(&events);
  }
  TransportCore& Core() { return node.Core(); }
  void Send(const Endpoint& from, const Datagram& datagram) {
    net.Inject(from, kServer, datagram);
    net.Advance(0);
  }
  void Knock(const Endpoint& from, std::uint32_t token = kToken) { Send(from, JoinRequest(token)); }
  void SendBlock(const Endpoint& from, std::span<const std::uint8_t> block, std::uint32_t token = kToken) {
    for (const Datagram& fragment : JoinDataBlock(token, block)) Send(from, fragment);
  }
  // A connected peer with its counts, marked reachable as a step 2 of its own does.
  void Connect(int index, std::uint32_t freeSlots = 0, std::uint32_t subtreeFreeSlots = 0,
               bool reachable = true) {
    Core().AdoptPeer(index, Peer(index), 100 + index);
    Core().Slot(index).freeSlots = freeSlots;
    Core().Slot(index).subtreeFreeSlots = subtreeFreeSlots;
    if (reachable) Send(Peer(index), Encoded(PeerCheck{2, kKnocker}));
  }
  std::size_t Count(const Endpoint& to, PacketType type) const { return net.Sent(kServer, to, type).size(); }
  std::vector<Endpoint> Listed(const SentDatagram& redirect) const {
    const auto packet = DecodeRedirect(redirect.bytes);
    EXPECT_TRUE(packet);
    return {packet->candidates.begin(), packet->candidates.begin() + packet->count};
  }
};

TEST(JoinServer, AdmissionRedirectsJoinDataAndAnswers) {
  const vemra::test::NamedCase cases[] = {
      {"the first join request is admitted with a Punch, without introductions",
       [] {
         Server s(4);
         s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kPunch), 1u);
         EXPECT_EQ(s.Count(kKnocker, kPeerCheck), 0u);
       }},
      {"the last slot: 7 silent knocks, a Redirect once the peer is reachable, a Punch once the knocker is",
       [] {
         Server s(2);
         s.Connect(0, 1, 1);
         for (int knock = 0; knock < 7; ++knock) s.Knock(kKnocker);
         EXPECT_TRUE(s.net.Sent(kServer, kKnocker, kPunch).empty());
         EXPECT_TRUE(s.net.Sent(kServer, kKnocker, kRedirect).empty());
         // Introduced on the first knock: each side is told of the other.
         EXPECT_EQ(s.Count(kKnocker, kPeerCheck), 1u);
         EXPECT_EQ(s.Count(Peer(0), kPeerCheck), 1u);
         s.Knock(kKnocker);
         const auto redirects = s.net.Sent(kServer, kKnocker, kRedirect);
         ASSERT_EQ(redirects.size(), 1u);
         EXPECT_EQ(s.Listed(redirects[0]), std::vector<Endpoint>{Peer(0)});
         EXPECT_EQ(DecodeRedirect(redirects[0].bytes)->client, kKnocker);
         s.Send(kKnocker, Encoded(PeerCheck{2, Peer(0)}));  // a peer's step 1 reached the knocker
         s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kPunch), 1u);
         EXPECT_EQ(s.Count(kKnocker, kRedirect), 1u);
         // A knocker found reachable is introduced once more at once, then every 8th knock again.
         EXPECT_EQ(s.Count(kKnocker, kPeerCheck), 2u);
         s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kPeerCheck), 2u);
       }},
      {"the last slot is not redirected to a peer that nobody has reached",
       [] {
         Server s(2);
         s.Connect(0, 1, 1, false);
         for (int knock = 0; knock < 9; ++knock) s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kRedirect) + s.Count(kKnocker, kPunch), 0u);
         s.Send(Peer(0), Encoded(PeerCheck{2, kKnocker}));
         s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kRedirect), 1u);
       }},
      {"a full server lists the tightest of the roomiest peers first and lowers its counts",
       [] {
         Server s(3);
         s.Connect(0, 1, 5);
         s.Connect(1, 3, 9);
         s.Connect(2, 3, 2);
         s.Knock(kKnocker);
         const auto redirects = s.net.Sent(kServer, kKnocker, kRedirect);
         ASSERT_EQ(redirects.size(), 1u);
         EXPECT_EQ(s.Listed(redirects[0]), (std::vector<Endpoint>{Peer(2), Peer(0), Peer(1)}));
         EXPECT_EQ(s.Core().Slot(2).freeSlots.load(), 2u);
         EXPECT_EQ(s.Core().Slot(2).subtreeFreeSlots.load(), 1u);
         EXPECT_EQ(s.Core().Slot(0).freeSlots.load(), 1u);
         EXPECT_EQ(redirects[0].bytes.size(), Redirect::kSize);
       }},
      {"a full server without reachable peers answers nothing",
       [] {
         Server s(1);
         s.Connect(0, 1, 1, false);
         for (int knock = 0; knock < 10; ++knock) s.Knock(kKnocker);
         EXPECT_EQ(s.Count(kKnocker, kRedirect) + s.Count(kKnocker, kPunch), 0u);
       }},
      {"join data of two fragments is reported once complete; a repeat in state 3 is ignored",
       [] {
         Server s(4);
         const auto block = Block(1000);
         const auto fragments = JoinDataBlock(kToken, block);
         s.Send(kKnocker, fragments[0]);
         EXPECT_EQ(s.Core().GetPeerState(0), kReceivingJoinData);
         s.Send(kKnocker, fragments[1]);
         EXPECT_EQ(s.Core().GetPeerState(0), kJoined);
         EXPECT_EQ(s.Core().Slot(0).joinData.Data(), block);
         s.SendBlock(kKnocker, block);
         EXPECT_EQ(s.events.Events(), std::vector<std::string>{"joined 0 0 1000"});
         EXPECT_TRUE(s.net.Sent(kServer, kKnocker, kAcceptData).empty());
       }},
      {"join data after the accept draws the whole reply again, at most once per 128 ms",
       [] {
         Server s(4);
         const auto block = Block(10);
         s.SendBlock(kKnocker, block);
         const auto reply = Block(1500);
         s.Core().GetJoinProtocol()->AcceptPeer(0, 5, reply.data(), 1500);
         EXPECT_EQ(s.Count(kKnocker, kAcceptData), 3u);
         s.SendBlock(kKnocker, block);  // at once: the reply is still on its way
         EXPECT_EQ(s.Count(kKnocker, kAcceptData), 3u);
         s.net.Advance(128);
         s.SendBlock(kKnocker, block);
         s.SendBlock(kKnocker, block);
         const auto sent = s.net.Sent(kServer, kKnocker, kAcceptData);
         ASSERT_EQ(sent.size(), 6u);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[3 + i].bytes, sent[i].bytes);
         const auto first = DecodeAcceptData(sent[0].bytes);
         EXPECT_EQ(first->value, 5u);
         EXPECT_EQ(first->token, kToken);
         EXPECT_EQ(first->peer, kKnocker);
         EXPECT_EQ(first->fragment.count, 3);
       }},
      {"accepting a connected slot again resends the stored reply, not the new one",
       [] {
         Server s(4);
         s.SendBlock(kKnocker, Block(1));
         s.Core().GetJoinProtocol()->AcceptPeer(0, 1, "abcd", 4);
         s.Core().GetJoinProtocol()->AcceptPeer(0, 7, "xyz", 3);
         const auto sent = s.net.Sent(kServer, kKnocker, kAcceptData);
         ASSERT_EQ(sent.size(), 2u);
         EXPECT_EQ(sent[1].bytes, sent[0].bytes);
         EXPECT_EQ(DecodeAcceptData(sent[1].bytes)->value, 1u);
         // A reject of an accepted slot, and a resend of one never answered, do nothing.
         s.Core().GetJoinProtocol()->RejectPeer(0, 1, nullptr, -1);
         s.SendBlock(MakeEndpoint(10, 0, 0, 8, 1), Block(1));
         s.Core().GetJoinProtocol()->AcceptPeer(1, 0, nullptr, -1);
         EXPECT_EQ(s.net.Log().size(), 3u + 1u);
       }},
      {"an empty reply is one AcceptData of 48 bytes",
       [] {
         Server s(4);
         s.SendBlock(kKnocker, {});
         s.Core().GetJoinProtocol()->AcceptPeer(0, 0, nullptr, 0);
         const auto sent = s.net.Sent(kServer, kKnocker, kAcceptData);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].bytes.size(), 48u);
         EXPECT_EQ(DecodeAcceptData(sent[0].bytes)->fragment.count, 1);
         EXPECT_EQ(s.Core().GetPeerState(0), kConnected);
       }},
      {"a reject is sent as RejectData and repeats of the join data draw it again",
       [] {
         Server s(4);
         s.SendBlock(kKnocker, Block(3));
         s.Core().GetJoinProtocol()->RejectPeer(0, 9, "no", 2);
         EXPECT_EQ(s.Core().GetPeerState(0), kRejected);
         s.net.Advance(200);
         s.SendBlock(kKnocker, Block(3));
         const auto sent = s.net.Sent(kServer, kKnocker, kRejectData);
         ASSERT_EQ(sent.size(), 2u);
         EXPECT_EQ(sent[0].bytes.size(), 18u);
         EXPECT_EQ(DecodeRejectData(sent[1].bytes)->value, 9u);
         // The rejected slot is free for the next client.
         s.SendBlock(kForger, Block(3), 5);
         EXPECT_EQ(s.Core().Slot(0).endpoint.Load(), kForger);
       }},
      {"a leave while receiving frees the slot and reports it; a free slot is not reported again",
       [] {
         Server s(4);
         s.Send(kKnocker, JoinDataBlock(kToken, Block(1000))[0]);
         s.Send(kKnocker, Encoded(LeaveNotice{kToken, 0}));
         EXPECT_EQ(s.Core().GetPeerState(0), kFree);
         s.Send(kKnocker, Encoded(LeaveNotice{kToken, 0}));
         EXPECT_EQ(s.events.Events(), std::vector<std::string>{"lost 0"});
       }},
      {"without a callback a completed join is accepted with an empty reply, whichever fragment completes it",
       [] {
         Server s(4, false);
         s.SendBlock(kKnocker, Block(1));
         s.SendBlock(kForger, Block(700));
         EXPECT_EQ(s.Core().GetPeerState(0), kConnected);
         EXPECT_EQ(s.Core().GetPeerState(1), kConnected);
         EXPECT_EQ(s.Count(kForger, kAcceptData), 1u);
       }},
      {"a client that holds a slot keeps it when an earlier slot falls free",
       [] {
         Server s(4);
         s.Connect(0);
         s.Send(kKnocker, JoinDataBlock(kToken, Block(1000))[0]);
         s.Core().Kick(0, false);
         s.Send(kKnocker, JoinDataBlock(kToken, Block(1000))[1]);
         EXPECT_EQ(s.Core().GetPeerState(1), kJoined);
         EXPECT_EQ(s.Core().GetPeerState(0), kFree);
       }},
  };
  vemra::test::RunNamedCases(cases);
}

// Each forged datagram from a third endpoint, or flood of them, changes nothing it should not.
TEST(JoinServer, ForgedDatagramsChangeNothing) {
  const vemra::test::NamedCase cases[] = {
      {"a step 2 from a stranger marks nothing reachable",
       [] {
         Server s(2);
         s.Connect(0, 1, 1, false);
         s.Send(kForger, Encoded(PeerCheck{2, Peer(0)}));
         s.Knock(kForger);
         EXPECT_EQ(s.Count(kForger, kPunch), 0u);
         EXPECT_EQ(s.Core().Drops().Get(DropReason::kSender), 1u);
       }},
      {"a leave notice with another token or from another endpoint frees nothing",
       [] {
         Server s(4);
         s.Connect(0);
         s.Send(Peer(0), Encoded(LeaveNotice{1, 0}));
         s.Send(kForger, Encoded(LeaveNotice{100, 0}));
         EXPECT_EQ(s.Core().GetPeerState(0), kConnected);
         EXPECT_TRUE(s.events.Events().empty());
         s.Send(Peer(0), Encoded(LeaveNotice{100, 0}));
         EXPECT_EQ(s.events.Events(), std::vector<std::string>{"lost 0"});
       }},
      {"one knocker is introduced on its first knock and every 8th after",
       [] {
         Server s(9);
         for (int i = 0; i < 8; ++i) s.Connect(i);
         for (int knock = 0; knock < 17; ++knock) s.Knock(kForger);
         EXPECT_EQ(s.Count(kForger, kPeerCheck), 3u * 8);
         EXPECT_EQ(s.Count(Peer(3), kPeerCheck), 3u);
       }},
      {"first fragments from spoofed ports hold at most 4 slots of an address, and age out",
       [] {
         Server s(8, true, true);
         const auto first = JoinDataBlock(kToken, Block(1000))[0];
         for (std::uint16_t port = 1; port <= 6; ++port) s.Send(MakeEndpoint(10, 0, 0, 66, port), first);
         s.Send(kKnocker, first);
         int held = 0;
         for (int i = 0; i < 8; ++i) held += s.Core().GetPeerState(i) == kReceivingJoinData;
         EXPECT_EQ(held, 5);
         EXPECT_EQ(s.Core().Drops().Get(DropReason::kNoRoom), 2u);
         s.net.Advance(9 * 1001);
         EXPECT_EQ(s.Core().GetPeerState(0), kReceivingJoinData);
         s.net.Advance(1001);
         for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Core().GetPeerState(i), kFree) << i;
         EXPECT_TRUE(s.events.Events().empty());
       }},
      {"a claimed slot starts without the last occupant's round trip and reachability",
       [] {
         Server s(2);
         s.Connect(0);
         s.Core().Slot(0).AddRoundTripSample(40);
         s.Send(Peer(0), Encoded(LeaveNotice{100, 0}));
         s.SendBlock(kKnocker, Block(1));
         ASSERT_EQ(s.Core().Slot(0).endpoint.Load(), kKnocker);
         EXPECT_EQ(s.Core().Slot(0).reachable.load(), 0);
         EXPECT_EQ(s.Core().GetPeerRTT(0), kUnmeasuredRoundTrip);
       }},
      {"a kick and a leave of one peer report one loss",
       [] {
         Server s(2);
         s.Connect(0);
         s.Core().Kick(0, false);
         s.Send(Peer(0), Encoded(LeaveNotice{100, 0}));
         EXPECT_EQ(s.events.Events(), std::vector<std::string>{"lost 0"});
       }},
      {"join requests from endpoints without end keep the reachability table bounded",
       [] {
         Server s(2);
         s.Connect(0);
         for (std::uint16_t port = 1; port <= 2000; ++port) s.Knock(MakeEndpoint(10, 0, 7, 1, port));
         EXPECT_LE(s.Core().Reachability().Size(), 4u * 2 + 256);
         // A request of another game makes no entry.
         const std::size_t size = s.Core().Reachability().Size();
         Datagram foreign = JoinRequest(1);
         foreign[5] ^= 1;
         s.Send(MakeEndpoint(10, 0, 8, 1, 1), foreign);
         EXPECT_EQ(s.Core().Reachability().Size(), size);
       }},
  };
  vemra::test::RunNamedCases(cases);
}

}  // namespace
