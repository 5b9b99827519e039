// Clients behind home routers join a small server on a simulated network: the server redirects them
// to its peers, introductions and relayed notices open the routers, and the nodes form a tree.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/support/join_datagrams.h"
#include "net/support/sim_net.h"

namespace {

using namespace Brel::Net;
using vemra::test::Encoded;
using vemra::test::SimNet;

constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
constexpr Endpoint kForger = MakeEndpoint(10, 0, 0, 66, 6666);

// A game's node: accepts every join and tries again when its attempt fails.
class TreeNode final : public Brel::IUDPReceiveCallback {
 public:
  explicit TreeNode(TransportCore& core) : core_(core) { core.SetCallback(this); }
  void OnPeerJoined(int index, std::uint32_t, const void*, std::uint32_t) override {
    core_.GetJoinProtocol()->AcceptPeer(index, 0, nullptr, 0);
  }
  void OnPeerLost(int) override { ++lost; }
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override { ++accepted; }
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {
    ++failed;
    core_.GetJoinProtocol()->Reconnect();
  }
  void OnDisconnected() override { ++disconnected; }
  void OnReceiveFromServer(const void*, std::uint32_t) override {}

  int lost = 0, accepted = 0, failed = 0, disconnected = 0;

 private:
  TransportCore& core_;
};

// A server with `maxChildren` slots and `count` clients, each behind a router of its own, that start
// joining `spacing` ms apart, on links that take 5 to 15 ms and lose `loss` of the datagrams.
struct Tree {
  SimNet net{3};
  SimNet::Node& server;
  std::vector<SimNet::Node*> clients;
  std::vector<std::unique_ptr<TreeNode>> nodes;

  Tree(std::uint32_t maxChildren, int count, std::uint32_t spacing, double loss = 0)
      : server(net.AddNode(kServer, maxChildren, true)) {
    net.SetDefaultLink({.loss = loss, .delay = 5, .jitter = 10});
    server.EnableJoining();
    nodes.push_back(std::make_unique<TreeNode>(server.Core()));
    for (int i = 0; i < count; ++i) {
      const auto k = static_cast<std::uint8_t>(i + 1);
      const Endpoint inside = MakeEndpoint(192, 168, k, 2, 5000);
      const std::uint32_t router = MakeEndpoint(203, 0, 113, k, 0).address;
      net.AddNatBox(router);
      net.PlaceBehind(inside, router);
      SimNet::Node& client = net.AddNode(inside, maxChildren, true);
      client.EnableJoining();
      nodes.push_back(std::make_unique<TreeNode>(client.Core()));
      clients.push_back(&client);
    }
    for (SimNet::Node* client : clients) {
      EXPECT_TRUE(client->Core().GetJoinProtocol()->Connect("10.0.0.1", 5000, "hi", 2));
      net.Advance(spacing);
    }
  }
  int Connected() {
    int connected = 0;
    for (SimNet::Node* client : clients) connected += client->Core().GetState() == kConnected;
    return connected;
  }
  // Advances until every client is connected or `limit` ms have passed; the time it took.
  std::uint32_t RunUntilConnected(std::uint32_t limit) {
    const std::uint32_t start = net.Now();
    while (Connected() < static_cast<int>(clients.size()) && net.Now() - start < limit) net.Advance(10);
    return net.Now() - start;
  }
  // Every connected slot of every node, as (server, child) pairs of public endpoints.
  int Edges() {
    int edges = 0;
    for (SimNet::Node* node : AllNodes())
      for (std::uint32_t i = 0; i < node->Core().MaxPeers(); ++i)
        edges += node->Core().GetPeerState(static_cast<int>(i)) == kConnected;
    return edges;
  }
  std::vector<SimNet::Node*> AllNodes() {
    std::vector<SimNet::Node*> all{&server};
    all.insert(all.end(), clients.begin(), clients.end());
    return all;
  }
};

TEST(JoinTree, SixClientsBehindRoutersJoinAServerOfOneSlotThroughRedirectsAndRelays) {
  // Lost introductions leave routers closed, which relayed notices open.
  Tree tree(1, 6, 500, 0.2);
  tree.RunUntilConnected(60000);
  EXPECT_EQ(tree.Connected(), 6);
  // A chain: each node serves one child, and the links hold through keep-alive rounds.
  tree.net.Advance(15000);
  EXPECT_EQ(tree.Connected(), 6);
  EXPECT_EQ(tree.Edges(), 6);
  for (const auto& node : tree.nodes) EXPECT_EQ(node->lost + node->disconnected, 0);
  // Redirects and relayed notices did the work.
  std::size_t redirects = 0, relayNotices = 0;
  for (const auto& sent : tree.net.Log()) {
    redirects += sent.bytes[0] == kRedirect;
    relayNotices += sent.bytes[0] == kRelayNotice;
  }
  EXPECT_GT(redirects, 0u);
  EXPECT_GT(relayNotices, 0u);
}

TEST(JoinTree, ThirtyClientsFormATreeOfTwoChildrenEachWithinTenVirtualSeconds) {
  Tree tree(2, 30, 0);
  const std::uint32_t took = tree.RunUntilConnected(10000);
  EXPECT_EQ(tree.Connected(), 30) << "after " << took << " ms";
  EXPECT_EQ(tree.Edges(), tree.Connected());
  RecordProperty("virtual_ms", static_cast<int>(took));
}

// Forged datagrams from a third endpoint at a growing tree: the joins go on as before.
TEST(JoinTree, ForgedDatagramsFromAThirdEndpointChangeNothing) {
  Tree tree(1, 2, 0);
  tree.RunUntilConnected(30000);
  ASSERT_EQ(tree.Connected(), 2);
  SimNet::Node& child = *tree.clients[0];
  const bool firstIsChild = child.Core().Client().endpoint.Load() == kServer;
  SimNet::Node& direct = firstIsChild ? child : *tree.clients[1];
  const std::uint32_t token = direct.Core().Client().token.load();
  const Endpoint directPublic = tree.server.Core().Slot(0).endpoint.Load();
  // To the server: a leave, a step 2 and a flood of join data in its child's name are not its child's.
  tree.net.Inject(kForger, kServer, Encoded(LeaveNotice{token, 0}));
  tree.net.Inject(kForger, kServer, Encoded(PeerCheck{2, directPublic}));
  // To the child, through its router only if it sent to the forger: a kick and a redirect.
  tree.net.Inject(kForger, directPublic, Encoded(KickNotice{token, 0}));
  tree.net.Inject(kForger, directPublic, Encoded(Redirect{1, directPublic, {kForger}}));
  tree.net.Advance(5000);
  EXPECT_EQ(tree.Connected(), 2);
  EXPECT_EQ(tree.server.Core().GetPeerState(0), kConnected);
  for (const auto& node : tree.nodes) EXPECT_EQ(node->lost + node->disconnected, 0);
}

}  // namespace
