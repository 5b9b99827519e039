// Brel::UDP over real sockets on 127.0.0.1: two transports in one process with a connection adopted
// through the core, their payloads and pings, opening on ports the system chooses, and closing, which
// sends what callers queued first; a refused destination among others.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

#include "net/support/recording_callback.h"
#include "net/transport/udp.h"

namespace {

using namespace Brel::Net;
using vemra::test::RecordingCallback;
using Clock = std::chrono::steady_clock;

// The process clock with keep-alive steps cut to a few milliseconds, so pings flow at once.
class QuickRoundsClock final : public TransportClock {
 public:
  std::uint32_t Now() override { return system_.Now(); }
  void Sleep(std::uint32_t ms) override { system_.Sleep(std::min<std::uint32_t>(ms, 25)); }
  void Cut() override { system_.Cut(); }
  void Resume() override { system_.Resume(); }

 private:
  SystemTransportClock system_;
};

template <class Condition>
bool WaitFor(Condition condition) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Has(const RecordingCallback& events, const std::string& event) {
  for (const auto& line : events.Events())
    if (line == event) return true;
  return false;
}

std::shared_ptr<TransportClock> MakeClock(bool quickRounds) {
  if (quickRounds) return std::make_shared<QuickRoundsClock>();
  return std::make_shared<SystemTransportClock>();
}

// A server transport and a client transport joined through the core's seams. Quick rounds only for
// tests that wait on pings: ten silent rounds end a connection, and on a loaded machine ten quick
// rounds are shorter than a stalled thread.
struct Pair {
  // Before the transports, which report to them until they close.
  RecordingCallback serverEvents;
  RecordingCallback clientEvents;
  Brel::UDP server;
  Brel::UDP client;

  explicit Pair(bool quickRounds = false) : server(MakeClock(quickRounds)), client(MakeClock(quickRounds)) {
    server.SetCallback(&serverEvents);
    client.SetCallback(&clientEvents);
    EXPECT_TRUE(server.Open(4, 0, nullptr));
    EXPECT_TRUE(client.Open(4, 0, nullptr));
    server.Core().AdoptPeer(2, client.LocalEndpoint(), 77);
    client.Core().AdoptServer(server.LocalEndpoint(), 77, 2);
  }
};

TEST(UDP, AdoptedConnectionCarriesPayloadsAndPings) {
  Pair pair(true);
  const std::vector<std::uint8_t> largest(1279, 'x'), tooLarge(1280, 'y');
  pair.server.SendTo(2, tooLarge.data(), 1280);
  pair.server.SendTo(2, largest.data(), 1279);
  pair.client.SendToServer("", 0);
  pair.client.SendToServer(tooLarge.data(), 1280);
  pair.client.SendToServer("hello", 5);
  pair.server.Broadcast("all", 3);
  EXPECT_TRUE(WaitFor([&] { return Has(pair.clientEvents, "server 'all'"); }));
  EXPECT_TRUE(WaitFor([&] { return Has(pair.serverEvents, "peer 2 'hello'"); }));
  // Datagrams between two sockets of one host keep their order.
  EXPECT_EQ(pair.clientEvents.Events(), (std::vector<std::string>{"server 1279 bytes", "server 'all'"}));
  EXPECT_EQ(pair.serverEvents.Events(), (std::vector<std::string>{"peer 2 ''", "peer 2 'hello'"}));
  EXPECT_TRUE(WaitFor([&] {
    return pair.server.GetPeerRTT(2) != kUnmeasuredRoundTrip && pair.client.GetRTT() != kUnmeasuredRoundTrip;
  }));
  EXPECT_LT(pair.server.GetPeerRTT(2), 1000u);
  EXPECT_EQ(pair.server.Core().Drops().Total(), 0u);
  EXPECT_EQ(pair.client.Core().Drops().Total(), 0u);
}

TEST(UDP, CloseKicksPeersLeavesTheServerAndReturnsAtOnce) {
  Pair pair;
  Brel::UDP idle;  // the process clock: its keep-alive sleeps a whole 1001 ms step
  ASSERT_TRUE(idle.Open(4, 0, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = Clock::now();
  idle.Close();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

  pair.client.Close();
  EXPECT_EQ(pair.clientEvents.Events(), std::vector<std::string>{"disconnected"});
  EXPECT_EQ(pair.client.GetPeerState(0), 1);
  EXPECT_EQ(pair.client.GetState(), 1);
  pair.server.Close();
  EXPECT_EQ(pair.serverEvents.Events(), std::vector<std::string>{"lost 2"});
  EXPECT_EQ(pair.server.GetPeerState(2), 1);
  EXPECT_EQ(pair.server.GetPeerRTT(2), 0u);
  pair.server.Close();  // closing twice does nothing
}

TEST(UDP, CloseSendsEverythingQueuedBeforeItAndThenItsKickNotice) {
  Pair pair;
  constexpr int kCount = 100;
  std::vector<std::string> expected;
  for (int n = 0; n < kCount; ++n) {
    const std::string text = std::to_string(n);
    pair.server.SendTo(2, text.data(), static_cast<std::uint32_t>(text.size()));
    expected.push_back("server '" + text + "'");
  }
  // At once: the payloads may all still be queued.
  pair.server.Close();
  expected.push_back("disconnected");
  EXPECT_TRUE(WaitFor([&] { return pair.clientEvents.Events().size() >= expected.size(); }));
  EXPECT_EQ(pair.clientEvents.Events(), expected);
  EXPECT_EQ(pair.server.Core().Drops().Total(), 0u);
}

TEST(UDP, ARefusedPeerAmongOthersIsCountedAndTheOthersStillReceive) {
  Pair pair;
  pair.server.Core().AdoptPeer(0, MakeEndpoint(127, 0, 0, 1, 0), 5);  // port 0: the system refuses it
  const std::uint64_t before = pair.server.Core().FailedSends();
  pair.server.SendTo(0, "lost", 4);
  pair.server.Broadcast("all", 3);  // to slot 0, then slot 2
  pair.server.SendTo(2, "last", 4);
  EXPECT_TRUE(WaitFor([&] { return pair.clientEvents.Events().size() >= 2; }));
  EXPECT_EQ(pair.clientEvents.Events(), (std::vector<std::string>{"server 'all'", "server 'last'"}));
  // Counted on the sending thread; the keep-alive's pings to slot 0 may add to it.
  EXPECT_TRUE(WaitFor([&] { return pair.server.Core().FailedSends() >= before + 2; }));
}

TEST(UDP, TwoTransportsOpeningOnPort0AtOnceGetTwoPorts) {
  Brel::UDP first, second;
  auto opened = std::async(std::launch::async, [&] { return first.Open(4, 0, nullptr); });
  EXPECT_TRUE(second.Open(4, 0, nullptr));
  EXPECT_TRUE(opened.get());
  EXPECT_NE(first.LocalEndpoint().port, 0);
  EXPECT_NE(first.LocalEndpoint().port, second.LocalEndpoint().port);
  EXPECT_EQ(first.LocalEndpoint().address, MakeEndpoint(127, 0, 0, 1, 0).address);
}

TEST(UDP, OpenRefusesTooManyPeersAndTakenPortsAndClosesFirst) {
  Brel::UDP transport, other;
  EXPECT_FALSE(transport.Open(256, 0, nullptr));
  ASSERT_TRUE(transport.Open(255, 0, nullptr));
  EXPECT_EQ(transport.GetPeerState(254), 1);
  const std::uint16_t port = transport.LocalEndpoint().port;
  EXPECT_FALSE(other.Open(4, port, nullptr));
  // A second Open closes the first: the same port binds again, and the slots are new.
  EXPECT_TRUE(transport.Open(2, port, nullptr));
  EXPECT_EQ(transport.LocalEndpoint().port, port);
  EXPECT_EQ(transport.Core().MaxPeers(), 2u);
  // A transport that is not open joins nothing.
  EXPECT_FALSE(other.Connect("127.0.0.1", port, nullptr, 0));
}

}  // namespace
