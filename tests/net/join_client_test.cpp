// The client side of joining on a simulated network: Connect and its handshake passes on the virtual
// clock, the join data after a Punch, redirects, replies, leaving, kicks, and giving up. The servers
// are endpoints whose answers the tests inject, or a node of their own.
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
using vemra::test::RecordingCallback;
using vemra::test::SentDatagram;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kClient = MakeEndpoint(10, 0, 0, 4, 5000);
constexpr Endpoint kOther = MakeEndpoint(10, 0, 0, 5, 5000);
constexpr Endpoint kThird = MakeEndpoint(10, 0, 0, 6, 5000);
constexpr Endpoint kForger = MakeEndpoint(10, 0, 0, 66, 6666);
constexpr std::uint32_t kPass = ClientHandshake::kPassInterval;

struct Client {
  SimNet net;
  SimNet::Node& node = net.AddNode(kClient, 2);
  RecordingCallback events;

  Client() {
    node.EnableJoining();
    node.Core().SetCallback(&events);
  }
  TransportCore& Core() { return node.Core(); }
  bool Connect(const void* data = nullptr, std::uint32_t size = 0) {
    return Core().GetJoinProtocol()->Connect("10.0.0.1", 5000, data, size);
  }
  void From(const Endpoint& from, const Datagram& datagram) {
    net.Inject(from, kClient, datagram);
    net.Advance(0);
  }
  std::uint32_t Token() { return Core().Client().token.load(); }
  std::vector<SentDatagram> Sent(const Endpoint& to, PacketType type) const {
    return net.Sent(kClient, to, type);
  }
  Datagram Accept(std::span<const std::uint8_t> reply, std::uint8_t index = 3) {
    const FragmentHeader fragment = FragmentAt(reply.size(), 0);
    return Encoded(AcceptData{index, Token(), kClient, 7, fragment, reply.first(fragment.end)});
  }
  TransportCore::Candidates Candidates() {
    return Core().WithCandidates([](TransportCore::Candidates& c) { return c; });
  }
};

TEST(JoinClient, HandshakeRepliesRedirectsAndLeaving) {
  const vemra::test::NamedCase cases[] = {
      {"size 0: after the Punch one JoinData of 36 bytes with count 1",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         EXPECT_EQ(c.Core().GetState(), kKnocking);
         c.net.Advance(0);
         ASSERT_EQ(c.Sent(kServer, kJoin).size(), 1u);
         c.From(kServer, {kPunch});
         EXPECT_EQ(c.Core().GetState(), kSendingJoinData);
         c.net.Advance(kPass);
         const auto sent = c.Sent(kServer, kJoinData);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].bytes.size(), 36u);
         EXPECT_EQ(DecodeJoinData(sent[0].bytes)->fragment.count, 1);
         EXPECT_EQ(DecodeJoinData(sent[0].bytes)->token, c.Token());
       }},
      {"Connect without a host and size 65535 repeats the last attempt with the stored data",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect("abc", 3));
         c.net.Advance(1000);
         ASSERT_TRUE(c.Core().GetJoinProtocol()->Connect(nullptr, 0, nullptr, kKeepJoinData));
         c.net.Advance(1);
         c.From(kServer, {kPunch});
         c.net.Advance(kPass);
         const auto sent = c.Sent(kServer, kJoinData);
         ASSERT_FALSE(sent.empty());
         EXPECT_EQ(sent.back().bytes.size(), 39u);
         EXPECT_EQ(DecodeJoinData(sent.back().bytes)->token, c.Token());
       }},
      {"Connect refuses data it cannot send and hosts it cannot resolve",
       [] {
         Client c;
         std::vector<std::uint8_t> data(70000);
         EXPECT_FALSE(c.Connect(data.data(), 65535));
         EXPECT_FALSE(c.Connect(data.data(), 70000));
         EXPECT_FALSE(c.Connect(nullptr, 70000));
         EXPECT_FALSE(c.Connect(nullptr, 5));
         EXPECT_FALSE(c.Core().GetJoinProtocol()->Connect("no.such.host.invalid", 1, nullptr, 0));
         EXPECT_EQ(c.Core().GetState(), kFree);
         EXPECT_TRUE(c.Connect(data.data(), 65534));
         c.From(kServer, {kPunch});
         c.net.Advance(kPass);
         EXPECT_EQ(c.Sent(kServer, kJoinData).size(), 128u);
       }},
      {"a Punch on the 30th try: the join data goes out on 3 passes, then the attempt fails",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect("x", 1));
         c.net.Advance(29 * kPass);
         ASSERT_EQ(c.Sent(kServer, kJoin).size(), 30u);
         c.From(kServer, {kPunch});
         c.net.Advance(10 * kPass);
         EXPECT_EQ(c.Sent(kServer, kJoinData).size(), 3u);
         EXPECT_EQ(c.Core().GetState(), kFailed);
         EXPECT_EQ(c.events.Events(), std::vector<std::string>{"rejected 1 0"});
       }},
      {"no answer: 8 rounds of 33 passes, then a failure",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.net.Advance(8 * 33 * kPass - kPass - 1);
         EXPECT_TRUE(c.events.Events().empty());
         c.net.Advance(1);
         EXPECT_EQ(c.Sent(kServer, kJoin).size(), 8u * 33 - 1);
         EXPECT_EQ(c.Core().GetState(), kFailed);
         EXPECT_EQ(c.events.Events(), std::vector<std::string>{"rejected 1 0"});
         c.net.Advance(10 * kPass);
         EXPECT_EQ(c.Sent(kServer, kJoin).size(), 8u * 33 - 1);
       }},
      {"a Redirect: the candidates are knocked in turn, with relay requests to the introducer",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, Encoded(Redirect{2, kClient, {kOther, kThird}}));
         c.net.Advance(40 * kPass);
         // The first candidate of the list gets 32 knocks, the next from try 0 on.
         EXPECT_EQ(c.Sent(kOther, kJoin).size(), 32u);
         EXPECT_EQ(c.Sent(kThird, kJoin).size(), 8u);
         // Tries 3, 5, ..., 31 of the first candidate, 3, 5 and 7 of the second.
         const auto relays = c.Sent(kServer, kRelayRequest);
         ASSERT_EQ(relays.size(), 15u + 3u);
         EXPECT_EQ(DecodeEndpointNotice(relays[0].bytes)->endpoint, kOther);
         EXPECT_EQ(DecodeEndpointNotice(relays.back().bytes)->endpoint, kThird);
       }},
      {"a Redirect listing the join target keeps the list; its sender becomes the introducer",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, Encoded(Redirect{2, kClient, {kOther, kThird}}));
         c.From(kOther, {kPunch});
         c.From(kOther, Encoded(Redirect{2, kClient, {kThird, kOther}}));
         const auto candidates = c.Candidates();
         EXPECT_EQ(candidates.count, 2u);
         EXPECT_EQ(candidates.list[0], kOther);
         EXPECT_EQ(candidates.introducer, kOther);
         EXPECT_EQ(c.Core().GetState(), kKnocking);
       }},
      {"the accept reply connects; a late fragment of it and a Redirect change nothing after",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, {kPunch});
         const std::vector<std::uint8_t> reply(600, 'r');
         c.From(kServer, c.Accept(reply));
         EXPECT_EQ(c.Core().GetState(), kSendingJoinData);
         const FragmentHeader second = FragmentAt(600, 1);
         const Datagram last =
             Encoded(AcceptData{3, c.Token(), kClient, 7, second, std::span(reply).subspan(512)});
         c.From(kServer, last);
         EXPECT_EQ(c.Core().GetState(), kConnected);
         EXPECT_EQ(c.Core().Client().index.load(), 3);
         c.From(kServer, last);
         c.From(kServer, Encoded(Redirect{1, kClient, {kOther}}));
         EXPECT_EQ(c.Core().GetState(), kConnected);
         EXPECT_EQ(c.Candidates().count, 1u);
         EXPECT_EQ(c.events.Events(), std::vector<std::string>{"accepted 3 7 600"});
         // The handshake has ended: nothing more goes out on its account.
         c.net.Advance(10 * kPass);
         EXPECT_EQ(c.Sent(kServer, kJoinData).size() + c.Sent(kServer, kJoin).size(), 1u);
       }},
      {"a reject reply ends the attempt with the server's value and data",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, {kPunch});
         c.From(kServer, Encoded(RejectData{4, FragmentAt(2, 0), std::vector<std::uint8_t>{'n', 'o'}}));
         EXPECT_EQ(c.Core().GetState(), kRejected);
         EXPECT_EQ(c.events.Events(), std::vector<std::string>{"rejected 4 2"});
       }},
      {"Leave reports the disconnection before its LeaveNotice goes out; idle, it sends nothing",
       [] {
         Client c;
         c.Core().Leave();
         EXPECT_TRUE(c.net.Log().empty());
         c.Core().AdoptServer(kServer, 9, 2);
         struct Watch : Brel::IUDPReceiveCallback {
           SimNet* net;
           std::size_t noticesAtReport = 99;
           void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
           void OnPeerLost(int) override {}
           void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
           void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
           void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
           void OnDisconnected() override {
             noticesAtReport = net->Sent(kClient, kServer, kLeaveNotice).size();
           }
           void OnReceiveFromServer(const void*, std::uint32_t) override {}
         } watch;
         watch.net = &c.net;
         c.Core().SetCallback(&watch);
         c.Core().Leave();
         EXPECT_EQ(watch.noticesAtReport, 0u);
         const auto notices = c.Sent(kServer, kLeaveNotice);
         ASSERT_EQ(notices.size(), 1u);
         EXPECT_EQ(DecodeLeaveNotice(notices[0].bytes)->slot, 2);
         EXPECT_EQ(DecodeLeaveNotice(notices[0].bytes)->token, 9u);
       }},
  };
  vemra::test::RunNamedCases(cases);
}

// Forged kick notices and redirects from a third endpoint, or malformed ones, change nothing.
TEST(JoinClient, ForgedKicksAndRedirectsChangeNothing) {
  const vemra::test::NamedCase cases[] = {
      {"a kick notice only from the server, with the connection's token, while connected",
       [] {
         Client c;
         c.Core().AdoptServer(kServer, 9, 0);
         c.From(kForger, Encoded(KickNotice{9, 0}));
         c.From(kServer, Encoded(KickNotice{8, 0}));
         EXPECT_EQ(c.Core().GetState(), kConnected);
         EXPECT_TRUE(c.events.Events().empty());
         c.From(kServer, Encoded(KickNotice{9, 0}));
         EXPECT_EQ(c.Core().GetState(), kFree);
         EXPECT_EQ(c.events.Events(), std::vector<std::string>{"disconnected"});
       }},
      {"a kick notice does not end a handshake",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, Encoded(KickNotice{c.Token(), 0}));
         EXPECT_EQ(c.Core().GetState(), kKnocking);
         EXPECT_TRUE(c.events.Events().empty());
       }},
      {"redirects from strangers, with no or too many candidates, or naming unusable endpoints",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kForger, Encoded(Redirect{1, kClient, {kForger}}));
         Datagram five = Encoded(Redirect{4, kClient, {kOther, kOther, kOther, kOther}});
         five[4] = 5;
         c.From(kServer, five);
         c.From(kServer, Encoded(Redirect{0, kClient, {}}));
         c.From(kServer, Encoded(Redirect{2, kClient, {kOther, MakeEndpoint(0, 0, 0, 0, 0)}}));
         c.From(kServer, Encoded(Redirect{1, kClient, {MakeEndpoint(127, 0, 0, 1, 5000)}}));
         const auto candidates = c.Candidates();
         EXPECT_EQ(candidates.count, 1u);
         EXPECT_EQ(candidates.list[0], kServer);
         EXPECT_EQ(candidates.introducer, kServer);
         EXPECT_EQ(c.Core().Drops().Get(DropReason::kSender), 1u);
         EXPECT_EQ(c.Core().Drops().Get(DropReason::kLength), 2u);
         EXPECT_EQ(c.Core().Drops().Get(DropReason::kNamedEndpoint), 2u);
       }},
      {"an accept reply of an earlier attempt is not taken for this one",
       [] {
         Client c;
         ASSERT_TRUE(c.Connect());
         c.From(kServer, {kPunch});
         const std::uint32_t stale = c.Token() - 1;
         c.From(kServer, Encoded(AcceptData{0, stale, kClient, 0, FragmentAt(0, 0), {}}));
         EXPECT_EQ(c.Core().GetState(), kSendingJoinData);
       }},
  };
  vemra::test::RunNamedCases(cases);
}

// A client node joins a server node: the application's accept and its reply reach the client.
TEST(JoinClient, JoinsAServerNodeThatAccepts) {
  SimNet net;
  SimNet::Node& server = net.AddNode(kServer, 4, true);
  SimNet::Node& client = net.AddNode(kClient, 2, true);
  server.EnableJoining();
  client.EnableJoining();
  RecordingCallback serverEvents;
  serverEvents.onJoined = [&](int index) {
    server.Core().GetJoinProtocol()->AcceptPeer(index, 5, "welcome", 7);
  };
  RecordingCallback clientEvents;
  server.Core().SetCallback(&serverEvents);
  client.Core().SetCallback(&clientEvents);
  const std::vector<std::uint8_t> data(2000, 'j');
  ASSERT_TRUE(client.Core().GetJoinProtocol()->Connect("10.0.0.1", 5000, data.data(), 2000));
  net.Advance(kPass + 10);
  EXPECT_EQ(serverEvents.Events(), std::vector<std::string>{"joined 0 0 2000"});
  EXPECT_EQ(clientEvents.Events(), std::vector<std::string>{"accepted 0 5 7"});
  net.Advance(3000);
  EXPECT_EQ(server.Core().GetPeerState(0), kConnected);
  EXPECT_EQ(client.Core().GetState(), kConnected);
  EXPECT_NE(server.Core().GetPeerRTT(0), kUnmeasuredRoundTrip);
}

}  // namespace
