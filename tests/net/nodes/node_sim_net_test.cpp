// Nodes over the simulated network: a client joins a server through lossy, reordering links and both
// tables converge while they keep changing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/nodes/node_fixture.h"
#include "net/support/sim_net.h"
#include "net/support/sim_transport.h"

namespace vemra::test {
namespace {

using Brel::Net::MakeEndpoint;
using Torvan::NetworkTableDst;
using Torvan::NetworkTableSrc;
using Torvan::ReplicatedValue;
using vemra::test::LinkImpairment;

constexpr auto kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr auto kClient = MakeEndpoint(10, 0, 0, 2, 5000);
constexpr std::uint32_t kFrameMs = 16;

void Set(NetworkTableSrc& table, const std::string& key, int value) {
  ASSERT_FALSE(table.Assign(key, ReplicatedValue::Integer(value), NetworkTableSrc::Assignment::kPlain));
}

// Whether the replica holds every key of `source` with its value, at its revision.
bool SameAs(const NetworkTableDst& replica, const NetworkTableSrc& source, int keys) {
  if (replica.Revision() != source.Revision()) return false;
  for (int i = 0; i < keys; ++i) {
    const auto mine = source.Find("k" + std::to_string(i)), theirs = replica.Find("k" + std::to_string(i));
    if (!mine || !theirs || mine->bytes != theirs->bytes) return false;
  }
  return true;
}

// A server node with `slots` children and a client node that has started joining it, over simulated
// links of `link`; Frame advances the network by one frame and fires UpdateSignal.
struct SimPair {
  SimPair(std::uint64_t seed, const LinkImpairment& link, std::uint32_t slots)
      : net(seed), serverNode(net.AddNode(kServer, slots, true)) {
    net.SetDefaultLink(link);
    serverNode.EnableJoining();
    clientNode.EnableJoining();
    EXPECT_TRUE(server->Init(&serverTransport, 5000, slots));
    EXPECT_TRUE(client->Init(&clientTransport, 5000, 0));
    EXPECT_TRUE(client->Connect("10.0.0.1", 5000, Sqrat::Object()));
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      net.Advance(kFrameMs);
      Torvan::UpdateSignal();
    }
  }

  SimNet net;
  SimNet::Node& serverNode;
  SimNet::Node& clientNode = net.AddNode(kClient, 0, true);
  SimTransport serverTransport{serverNode}, clientTransport{clientNode};
  std::shared_ptr<Torvan::NetworkServerImpl> server = std::make_shared<Torvan::NetworkServerImpl>();
  std::shared_ptr<Torvan::NetworkClientImpl> client = std::make_shared<Torvan::NetworkClientImpl>();
};

class NodeSimNetTest : public NodeTest, public ::testing::WithParamInterface<double> {};

TEST_P(NodeSimNetTest, TablesConvergeThroughLossAndReordering) {
  SimPair pair(7, {.loss = GetParam(), .reorder = 0.2, .delay = 20, .jitter = 10}, 4);
  auto& server = pair.server;
  auto& client = pair.client;
  constexpr int kKeys = 40;
  int frames = 0;
  // Both sides change a key every frame for a while, then stop.
  for (; frames < 300; ++frames) {
    Set(*server->OwnTable(), "k" + std::to_string(frames % kKeys), frames);
    Set(*client->OwnTable(), "k" + std::to_string((frames * 7) % kKeys), -frames);
    pair.Frames(1);
  }
  ASSERT_EQ(pair.clientNode.Core().GetState(), 0) << "the client joined";
  for (; frames < 1000 && (server->TablePassScheduled() || client->TablePassScheduled()); ++frames)
    pair.Frames(1);
  EXPECT_FALSE(server->TablePassScheduled());
  EXPECT_FALSE(client->TablePassScheduled());
  EXPECT_TRUE(SameAs(*client->ParentLink()->Table(), *server->OwnTable(), kKeys));
  EXPECT_TRUE(SameAs(*server->ChildLink(0)->Table(), *client->OwnTable(), kKeys));
}

TEST_F(NodeTest, AClientThatLostItsServerReconnectsAndTablesMeetAgain) {
  SimPair pair(11, {.loss = 0.05, .delay = 10, .jitter = 5}, 2);
  auto& server = pair.server;
  auto& client = pair.client;
  ASSERT_EQ(Run("function lost(index) { note(\"child lost \" + index); }"
                "function parentLost() { note(\"parent lost\"); }"),
            "");
  server->callbacks.DisconnectChild = Root("lost");
  client->callbacks.DisconnectParent = Root("parentLost");
  Set(*server->OwnTable(), "k0", 1);
  Set(*client->OwnTable(), "k0", 2);
  pair.Frames(120);
  ASSERT_TRUE(SameAs(*client->ParentLink()->Table(), *server->OwnTable(), 1));

  // Cut off long enough for both sides to give the other up; the server's table moves on meanwhile.
  pair.net.SetPartition(kServer, kClient, true);
  Set(*server->OwnTable(), "k1", 3);
  pair.Frames(15000 / kFrameMs);
  const std::string lost = TakeLog();
  EXPECT_NE(lost.find("child lost 0|"), std::string::npos) << lost;
  EXPECT_NE(lost.find("parent lost|"), std::string::npos) << lost;
  pair.net.SetPartition(kServer, kClient, false);
  client->Reconnect();
  pair.Frames(200);
  EXPECT_EQ(pair.clientNode.Core().GetState(), 0);
  EXPECT_TRUE(SameAs(*client->ParentLink()->Table(), *server->OwnTable(), 2));
  EXPECT_TRUE(SameAs(*server->ChildLink(0)->Table(), *client->OwnTable(), 1));
}

INSTANTIATE_TEST_SUITE_P(Loss, NodeSimNetTest, ::testing::Values(0.05, 0.1, 0.2));

}  // namespace
}  // namespace vemra::test
