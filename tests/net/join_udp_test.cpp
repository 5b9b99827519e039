// Joining over real sockets on 127.0.0.1: two transports in one process, the same through
// vemra-netimpair's losses, duplicates and reordering, and two net_join_node processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "net/support/recording_callback.h"
#include "net/transport/udp.h"

namespace {

using namespace Brel::Net;
using vemra::test::RecordingCallback;
using vemra::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

bool Has(const RecordingCallback& events, const std::string& event) {
  for (const auto& line : events.Events())
    if (line == event) return true;
  return false;
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return bytes;
}

// A server that accepts every join with 2,000 bytes of reply, and a client with 2,000 bytes of join data.
struct Join {
  RecordingCallback serverEvents, clientEvents;
  Brel::UDP server, client;
  const std::vector<std::uint8_t> joinData = Bytes(2000, 1), reply = Bytes(2000, 2);

  Join() {
    serverEvents.onJoined = [this](int index) {
      server.AcceptPeer(index, 42, reply.data(), static_cast<int>(reply.size()));
    };
    server.SetCallback(&serverEvents);
    client.SetCallback(&clientEvents);
    EXPECT_TRUE(server.Open(4, 0, nullptr));
    EXPECT_TRUE(client.Open(4, 0, nullptr));
  }
  void Connect(std::uint16_t port) { ASSERT_TRUE(client.Connect("127.0.0.1", port, joinData.data(), 2000)); }
  void ExpectJoined(std::chrono::seconds limit) {
    ASSERT_TRUE(WaitFor([&] { return Has(clientEvents, "accepted 0 42 2000"); }, limit));
    EXPECT_EQ(client.GetState(), kConnected);
    EXPECT_EQ(client.Core().Client().replyData.Data(), reply);
    EXPECT_EQ(serverEvents.Events().front(), "joined 0 0 2000");
    EXPECT_EQ(server.Core().Slot(0).joinData.Data(), joinData);
    EXPECT_EQ(server.GetPeerState(0), kConnected);
  }
};

TEST(JoinUDP, JoinsWithTwoThousandBytesEachWayOnLoopback) {
  Join join;
  const auto start = Clock::now();
  join.Connect(join.server.LocalEndpoint().port);
  join.ExpectJoined(std::chrono::seconds(5));
  // One pass of the handshake and a few round trips.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  join.client.Leave();
  EXPECT_TRUE(WaitFor([&] { return Has(join.serverEvents, "lost 0"); }, std::chrono::seconds(5)));
  EXPECT_EQ(join.clientEvents.Events().back(), "disconnected");
}

TEST(JoinUDP, JoinsThroughLossDuplicatesAndReordering) {
  Join join;
  ChildProcess tool({VEMRA_NETIMPAIR, "--listen", "127.0.0.1:0", "--upstream",
                     "127.0.0.1:" + std::to_string(join.server.LocalEndpoint().port), "--loss", "0.2",
                     "--dup", "0.1", "--reorder", "0.2", "--seed", "11"});
  const auto start = tool.ReadLine();
  ASSERT_TRUE(start);
  const auto at = start->find("\"listen\":");
  ASSERT_NE(at, std::string::npos);
  join.Connect(static_cast<std::uint16_t>(std::stoul(start->substr(at + 9))));
  join.ExpectJoined(std::chrono::seconds(20));
}

TEST(JoinUDP, TwoProcessesJoin) {
  ChildProcess server({VEMRA_NET_JOIN_NODE, "--seconds", "20", "--reply-bytes", "2000"});
  const auto open = server.ReadUntil("open ");
  ASSERT_TRUE(open);
  ChildProcess client({VEMRA_NET_JOIN_NODE, "--seconds", "20", "--connect", "127.0.0.1:" + open->substr(5),
                       "--join-bytes", "2000"});
  EXPECT_EQ(client.ReadUntil("accepted"), "accepted 0 0 2000 ok");
  EXPECT_EQ(server.ReadUntil("joined"), "joined 0 0 2000 ok");
  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_EQ(client.ReadUntil("end"), "end state 0 peers 0");
  EXPECT_EQ(server.ReadUntil("lost"), "lost 0");
}

}  // namespace
