// Which datagrams each row of the dispatch takes, what it answers, and which it drops and why: a server
// with two connected peers, each peer connected to it, and a client knocking at it, on a simulated
// network, with a forger that is none of them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/support/recording_callback.h"
#include "net/support/sim_net.h"
#include "net/transport/packets.h"

namespace {

using namespace Brel::Net;
using vemra::test::RecordingCallback;
using vemra::test::SentDatagram;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kPeer = MakeEndpoint(10, 0, 0, 2, 5000);
constexpr Endpoint kOther = MakeEndpoint(10, 0, 0, 3, 5000);
constexpr Endpoint kClient = MakeEndpoint(10, 0, 0, 4, 5000);
constexpr Endpoint kKnocker = MakeEndpoint(10, 0, 0, 9, 7000);
constexpr Endpoint kForger = MakeEndpoint(10, 0, 0, 66, 6666);
constexpr std::uint32_t kPeerToken = 0x1234;
constexpr std::uint32_t kOtherToken = 0x5678;

using Bytes = std::vector<std::uint8_t>;

template <class Packet>
Bytes Make(const Packet& packet) {
  Bytes out(200);
  out.resize(Encode(packet, out.data()));
  return out;
}
Bytes Raw(std::initializer_list<std::uint8_t> bytes) { return bytes; }
Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}
Bytes Notice(PacketType type, const Endpoint& named) { return Make(EndpointNotice{type, named}); }

struct World {
  SimNet net;
  SimNet::Node& server = net.AddNode(kServer, 4);
  SimNet::Node& peer = net.AddNode(kPeer, 2);
  SimNet::Node& other = net.AddNode(kOther, 2);
  SimNet::Node& client = net.AddNode(kClient, 2);
  RecordingCallback events;

  World() {
    server.Core().AdoptPeer(0, kPeer, kPeerToken);
    server.Core().AdoptPeer(1, kOther, kOtherToken);
    peer.Core().AdoptServer(kServer, kPeerToken, 0);
    other.Core().AdoptServer(kServer, kOtherToken, 1);
    client.Core().BeginKnocking(std::vector{kServer});
    for (SimNet::Node* node : {&server, &peer, &other, &client}) node->Core().SetCallback(&events);
  }
  SimNet::Node& At(const Endpoint& endpoint) {
    for (SimNet::Node* node : {&server, &peer, &other, &client})
      if (node->Address() == endpoint) return *node;
    throw std::logic_error("no node");
  }
};

// What a case expects: a drop for a reason, or an answer of a type to an endpoint, or reports.
struct Expect {
  std::optional<DropReason> drop;
  std::optional<PacketType> answer;
  Endpoint answerTo;
  std::vector<std::string> events;
};
Expect Dropped(DropReason reason) { return {reason, {}, {}, {}}; }
Expect Answered(PacketType type, const Endpoint& to) { return {{}, type, to, {}}; }
Expect Reported(std::vector<std::string> events) { return {{}, {}, {}, std::move(events)}; }
Expect Taken() { return {}; }

struct Case {
  const char* name;
  Endpoint to;
  Endpoint from;
  Bytes datagram;
  Expect expect;
  std::function<void(World&)> before = nullptr;
  std::function<void(World&)> check = nullptr;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  World world;
  if (c.before) c.before(world);
  world.net.ClearLog();
  TransportCore& target = world.At(c.to).Core();
  const std::uint64_t dropsBefore = target.Drops().Total();
  world.net.Inject(c.from, c.to, c.datagram);
  world.net.Advance(0);
  std::vector<SentDatagram> answers;
  for (const auto& sent : world.net.Log())
    if (sent.from == c.to) answers.push_back(sent);
  if (c.expect.drop) {
    EXPECT_EQ(target.Drops().Get(*c.expect.drop), 1u) << DropReasonName(*c.expect.drop);
    EXPECT_EQ(target.Drops().Total(), dropsBefore + 1);
    EXPECT_TRUE(answers.empty());
  } else {
    EXPECT_EQ(target.Drops().Total(), dropsBefore);
  }
  if (c.expect.answer) {
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bytes[0], *c.expect.answer);
    EXPECT_EQ(answers[0].to, c.expect.answerTo);
  } else if (!c.expect.drop) {
    EXPECT_TRUE(answers.empty());
  }
  EXPECT_EQ(world.events.Events(), c.expect.events);
  if (c.check) c.check(world);
}

TEST(Dispatch, RowsOfTheKeepAliveAndData) {
  const Case cases[] = {
      // 0 StatusReply at a client
      {"status reply", kPeer, kServer, Make(StatusReply{kPeerToken, 0}), Taken(), nullptr,
       [](World& w) { EXPECT_NE(w.peer.Core().GetRTT(), kUnmeasuredRoundTrip); }},
      {"status reply, other sender", kPeer, kForger, Make(StatusReply{kPeerToken, 0}),
       Dropped(DropReason::kSender)},
      {"status reply, other token", kPeer, kServer, Make(StatusReply{kPeerToken + 1, 0}),
       Dropped(DropReason::kToken)},
      {"status reply, short", kPeer, kServer, Resized(Make(StatusReply{kPeerToken, 0}), 11),
       Dropped(DropReason::kLength)},
      // 1 PingReply at the server
      {"ping reply", kServer, kPeer, Make(PingReply{0, kPeerToken, 0}), Taken(), nullptr,
       [](World& w) { EXPECT_NE(w.server.Core().GetPeerRTT(0), kUnmeasuredRoundTrip); }},
      {"ping reply, slot beyond maxPeers", kServer, kPeer, Make(PingReply{4, kPeerToken, 0}),
       Dropped(DropReason::kSlot)},
      {"ping reply, another slot's sender", kServer, kPeer, Make(PingReply{1, kOtherToken, 0}),
       Dropped(DropReason::kSender)},
      {"ping reply, other token", kServer, kPeer, Make(PingReply{0, 9, 0}), Dropped(DropReason::kToken)},
      // 5 Ping at a client: answered with its slot index and the stamp
      {"ping", kOther, kServer, Make(Ping{kOtherToken, 77}), Answered(kPingReply, kServer), nullptr,
       [](World& w) {
         const auto reply = DecodePingReply(w.net.Log().back().bytes);
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->slot, 1);
         EXPECT_EQ(reply->stamp, 77u);
       }},
      {"ping, other sender", kPeer, kForger, Make(Ping{kPeerToken, 0}), Dropped(DropReason::kSender)},
      {"ping, other token", kPeer, kServer, Make(Ping{kPeerToken ^ 1, 0}), Dropped(DropReason::kToken)},
      // 6 Status at the server
      {"status", kServer, kOther, Make(Status{1, kOtherToken, 2, 7, 55}), Answered(kStatusReply, kOther),
       nullptr,
       [](World& w) {
         EXPECT_EQ(w.server.Core().Slot(1).subtreeFreeSlots.load(), 7u);
         EXPECT_EQ(DecodeStatusReply(w.net.Log().back().bytes)->stamp, 55u);
       }},
      {"status, counts above 65535 are clamped", kServer, kPeer,
       Make(Status{0, kPeerToken, 70000, 0xffffffff, 0}), Answered(kStatusReply, kPeer), nullptr,
       [](World& w) {
         EXPECT_EQ(w.server.Core().Slot(0).freeSlots.load(), 65535u);
         EXPECT_EQ(w.server.Core().Slot(0).subtreeFreeSlots.load(), 65535u);
       }},
      {"status, other token", kServer, kPeer, Make(Status{0, 1, 2, 7, 55}), Dropped(DropReason::kToken)},
      {"status, slot beyond maxPeers", kServer, kPeer, Make(Status{200, kPeerToken, 2, 7, 55}),
       Dropped(DropReason::kSlot)},
      // 17 is taken and does nothing; 10, 14 and 20-255 are unknown
      {"type 17", kServer, kForger, Raw({17, 1, 2}), Taken()},
      {"type 10", kServer, kPeer, Raw({10}), Dropped(DropReason::kUnknownType)},
      {"type 14", kServer, kPeer, Raw({14, 0}), Dropped(DropReason::kUnknownType)},
      {"type 20", kServer, kPeer, Raw({20}), Dropped(DropReason::kUnknownType)},
      {"type 255", kServer, kPeer, Raw({255}), Dropped(DropReason::kUnknownType)},
      {"empty", kServer, kPeer, Raw({}), Dropped(DropReason::kUnknownType)},
      // 18 ServerData at a client, in state 0 only
      {"server data", kPeer, kServer, Raw({18, 'h', 'i'}), Reported({"server 'hi'"})},
      {"server data, other sender", kPeer, kForger, Raw({18, 'h', 'i'}), Dropped(DropReason::kSender)},
      {"server data after leaving", kPeer, kServer, Raw({18, 'h', 'i'}), Dropped(DropReason::kState),
       [](World& w) {
         w.peer.Core().Leave();
         w.events.Clear();
       }},
      // 19 PeerData at the server
      {"peer data", kServer, kOther, Raw({19, 1, 'y', 'o'}), Reported({"peer 1 'yo'"})},
      {"peer data of 2 bytes", kServer, kOther, Raw({19, 1}), Reported({"peer 1 ''"})},
      {"peer data of 1 byte", kServer, kOther, Raw({19}), Dropped(DropReason::kLength)},
      {"peer data, slot beyond maxPeers", kServer, kOther, Raw({19, 4}), Dropped(DropReason::kSlot)},
      {"peer data, free slot", kServer, kOther, Raw({19, 2}), Dropped(DropReason::kState)},
      {"peer data, another slot", kServer, kOther, Raw({19, 0, 'x'}), Dropped(DropReason::kSender)},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Dispatch, RowsThatSendToNamedEndpoints) {
  const auto knocked = [](World& w) {
    // What the join protocol records for a knocker that showed the session.
    w.server.Core().Reachability().Touch(kKnocker, w.net.Now());
  };
  const Case cases[] = {
      // 2 RelayRequest at the server: from a peer or a recent knocker, naming a connected peer
      {"relay request from a peer", kServer, kPeer, Notice(kRelayRequest, kOther), Answered(kRelayNotice, kOther),
       nullptr,
       [](World& w) {
         const auto notices = w.net.Sent(kServer, kOther, kRelayNotice);
         ASSERT_EQ(notices.size(), 1u);
         EXPECT_EQ(DecodeEndpointNotice(notices[0].bytes)->endpoint, kPeer);
         // The named peer punches toward the requester.
         EXPECT_EQ(w.net.Sent(kOther, kPeer, kPunch).size(), 1u);
       }},
      {"relay request from a knocker", kServer, kKnocker, Notice(kRelayRequest, kOther),
       Answered(kRelayNotice, kOther), knocked},
      {"relay request from anyone", kServer, kForger, Notice(kRelayRequest, kOther), Dropped(DropReason::kSender)},
      {"relay request from a knocker gone 60 s", kServer, kKnocker, Notice(kRelayRequest, kOther),
       Dropped(DropReason::kSender), [&](World& w) {
         knocked(w);
         w.net.Advance(60001);
       }},
      {"relay request naming a stranger", kServer, kPeer, Notice(kRelayRequest, kForger),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay request, short", kServer, kPeer, Resized(Notice(kRelayRequest, kOther), 31),
       Dropped(DropReason::kLength)},
      // 3 RelayNotice at a client: only from its server, to an endpoint that may be sent to
      {"relay notice", kPeer, kServer, Notice(kRelayNotice, kKnocker), Answered(kPunch, kKnocker)},
      {"relay notice from anyone", kPeer, kForger, Notice(kRelayNotice, kKnocker), Dropped(DropReason::kSender)},
      {"relay notice to loopback", kPeer, kServer, Notice(kRelayNotice, MakeEndpoint(127, 0, 0, 1, 22)),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay notice to 0.0.0.0", kPeer, kServer, Notice(kRelayNotice, MakeEndpoint(0, 0, 0, 0, 22)),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay notice to broadcast", kPeer, kServer, Notice(kRelayNotice, MakeEndpoint(255, 255, 255, 255, 22)),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay notice to multicast", kPeer, kServer, Notice(kRelayNotice, MakeEndpoint(224, 0, 0, 251, 22)),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay notice to port 0", kPeer, kServer, Notice(kRelayNotice, MakeEndpoint(10, 0, 0, 9, 0)),
       Dropped(DropReason::kNamedEndpoint)},
      {"relay notice, not IPv4", kPeer, kServer,
       [] {
         Bytes bytes = Notice(kRelayNotice, kKnocker);
         bytes[4] = 23;
         return bytes;
       }(),
       Dropped(DropReason::kLength)},
      // 4 Punch at a knocking client, from a candidate
      {"punch", kClient, kServer, Raw({4}), Taken(), nullptr,
       [](World& w) {
         EXPECT_EQ(w.client.Core().GetState(), kSendingJoinData);
         EXPECT_EQ(w.client.Core().WithCandidates([](auto& c) { return c.joinTarget; }), kServer);
       }},
      {"punch from anyone", kClient, kForger, Raw({4}), Dropped(DropReason::kSender), nullptr,
       [](World& w) { EXPECT_EQ(w.client.Core().GetState(), kKnocking); }},
      {"punch when not knocking", kPeer, kServer, Raw({4}), Dropped(DropReason::kState), nullptr,
       [](World& w) { EXPECT_EQ(w.peer.Core().GetState(), kConnected); }},
      {"punch of 2 bytes", kClient, kServer, Raw({4, 0}), Dropped(DropReason::kLength)},
      // 7 PeerCheck: step 0 from the server or the one being joined, step 1 from a node a step 0 named
      {"step 0 from the server", kPeer, kServer, Make(PeerCheck{0, kKnocker}), Answered(kPeerCheck, kKnocker),
       nullptr,
       [](World& w) {
         const auto step = DecodePeerCheck(w.net.Log().back().bytes);
         EXPECT_EQ(step->step, 1);
         EXPECT_EQ(step->endpoint, kServer);
       }},
      {"step 0 at a knocking client", kClient, kServer, Make(PeerCheck{0, kPeer}), Answered(kPeerCheck, kPeer)},
      {"step 0 from anyone", kPeer, kForger, Make(PeerCheck{0, kKnocker}), Dropped(DropReason::kSender)},
      {"step 0 naming loopback", kPeer, kServer, Make(PeerCheck{0, MakeEndpoint(127, 0, 0, 1, 53)}),
       Dropped(DropReason::kNamedEndpoint)},
      {"step 1 after a step 0 named its sender", kPeer, kKnocker, Make(PeerCheck{1, kServer}),
       Answered(kPeerCheck, kServer),
       [](World& w) {
         w.net.Inject(kServer, kPeer, Make(PeerCheck{0, kKnocker}));
         w.net.Advance(0);
       },
       [](World& w) {
         const auto step = DecodePeerCheck(w.net.Log().back().bytes);
         EXPECT_EQ(step->step, 2);
         EXPECT_EQ(step->endpoint, kKnocker);
       }},
      {"step 1 unannounced", kPeer, kKnocker, Make(PeerCheck{1, kServer}), Dropped(DropReason::kSender)},
      {"step 1 announced more than 10 s ago", kPeer, kKnocker, Make(PeerCheck{1, kServer}),
       Dropped(DropReason::kSender), [](World& w) {
         w.net.Inject(kServer, kPeer, Make(PeerCheck{0, kKnocker}));
         w.net.Advance(10001);
       }},
      {"step 2 without a join protocol", kServer, kPeer, Make(PeerCheck{2, kOther}), Dropped(DropReason::kUnhandled)},
      {"step 3", kServer, kPeer, Make(PeerCheck{3, kOther}), Dropped(DropReason::kState)},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Dispatch, RowsTwoThreeAndSevenAnswerOneSourceSixteenTimesASecond) {
  World world;
  for (int i = 0; i < 20; ++i) world.net.Inject(kServer, kPeer, Make(PeerCheck{0, kKnocker}));
  world.net.Advance(0);
  EXPECT_EQ(world.net.Sent(kPeer, kKnocker, kPeerCheck).size(), 16u);
  EXPECT_EQ(world.peer.Core().Drops().Get(DropReason::kRateLimited), 4u);
  world.net.Advance(1000);
  world.net.Inject(kServer, kPeer, Make(PeerCheck{0, kKnocker}));
  world.net.Advance(0);
  EXPECT_EQ(world.net.Sent(kPeer, kKnocker, kPeerCheck).size(), 17u);
}

// Records what reaches the join protocol.
class RecordingJoinProtocol final : public JoinProtocol {
 public:
  std::vector<std::string> calls;
  void OnJoin(const Join&, const Endpoint&, std::uint32_t) override { calls.push_back("join"); }
  void OnJoinData(const JoinData&, const Endpoint&, std::uint32_t) override { calls.push_back("join data"); }
  void OnAcceptData(const AcceptData&, const Endpoint&, std::uint32_t) override { calls.push_back("accept"); }
  void OnRejectData(const RejectData&, const Endpoint&, std::uint32_t) override { calls.push_back("reject"); }
  void OnRedirect(const Redirect&, const Endpoint&, std::uint32_t) override { calls.push_back("redirect"); }
  void OnKickNotice(const KickNotice&, const Endpoint&, std::uint32_t) override { calls.push_back("kick"); }
  void OnLeaveNotice(const LeaveNotice&, const Endpoint&, std::uint32_t) override {
    calls.push_back("leave");
  }
  void OnPeerCheckReport(const Endpoint&, const Endpoint&, std::uint32_t) override {
    calls.push_back("step 2");
  }
  bool Connect(const char*, std::uint16_t, const void*, std::uint32_t) override { return false; }
  void Reconnect() override {}
  void AcceptPeer(int, std::uint32_t, const void*, int) override {}
  void RejectPeer(int, std::uint32_t, const void*, int) override {}
  void StopHandshake() override {}
};

TEST(Dispatch, JoinRowsReachTheJoinProtocolOnceTheirLengthIsRight) {
  const FragmentHeader fragment = FragmentAt(1, 0);
  const Bytes chunk = {7};
  struct JoinCase {
    const char* name;
    Endpoint to;
    Endpoint from;
    Bytes datagram;
    const char* call;  // null: dropped
  };
  const JoinCase cases[] = {
      {"join", kServer, kKnocker, Make(Join{{}, 1}), "join"},
      {"join, short", kServer, kKnocker, Resized(Make(Join{{}, 1}), 23), nullptr},
      {"join data", kServer, kKnocker, Make(JoinData{{}, 1, 0, fragment, chunk}), "join data"},
      {"join data, chunk longer than its fields", kServer, kKnocker,
       Resized(Make(JoinData{{}, 1, 0, fragment, chunk}), 38), nullptr},
      {"accept data from the join target", kClient, kServer,
       Make(AcceptData{0, 1, kClient, 0, fragment, chunk}), "accept"},
      {"accept data from anyone", kClient, kForger, Make(AcceptData{0, 1, kClient, 0, fragment, chunk}),
       nullptr},
      {"reject data from the join target", kClient, kServer, Make(RejectData{0, fragment, chunk}), "reject"},
      {"reject data from anyone", kClient, kForger, Make(RejectData{0, fragment, chunk}), nullptr},
      {"redirect", kClient, kServer, Make(Redirect{1, kClient, {kPeer}}), "redirect"},
      {"redirect, long", kClient, kServer, Resized(Make(Redirect{1, kClient, {kPeer}}), 149), nullptr},
      {"kick notice", kPeer, kServer, Make(KickNotice{kPeerToken, 0}), "kick"},
      {"kick notice, short", kPeer, kServer, Raw({15, 0}), nullptr},
      {"leave notice", kServer, kPeer, Make(LeaveNotice{kPeerToken, 0}), "leave"},
      {"leave notice, slot beyond maxPeers", kServer, kPeer, Make(LeaveNotice{kPeerToken, 4}), nullptr},
      {"step 2", kServer, kPeer, Make(PeerCheck{2, kOther}), "step 2"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    RecordingJoinProtocol protocol;
    world.At(c.to).Core().SetJoinProtocol(&protocol);
    world.net.Inject(c.from, c.to, c.datagram);
    world.net.Advance(0);
    EXPECT_EQ(protocol.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_EQ(world.At(c.to).Core().Drops().Total(), c.call ? 0u : 1u);
  }
}

TEST(Dispatch, WithoutAJoinProtocolJoinRowsAreCountedAsUnhandled) {
  World world;
  world.net.Inject(kKnocker, kServer, Make(Join{{}, 1}));
  world.net.Advance(0);
  EXPECT_EQ(world.server.Core().Drops().Get(DropReason::kUnhandled), 1u);
}

}  // namespace
