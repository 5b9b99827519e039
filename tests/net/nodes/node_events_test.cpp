// Connection events of a node: posted by the transport's threads, run on the next firing of
// UpdateSignal, with the join decided by the script's ConnectRequest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/support/fake_transport.h"
#include "net/nodes/node_fixture.h"

namespace vemra::test {
namespace {

using Torvan::NetworkClientImpl;
using Torvan::NetworkServerImpl;

class NodeEventsTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    server_ = std::make_shared<NetworkServerImpl>();
    ASSERT_TRUE(server_->Init(&transport_, 0, 4));
  }

  // The packed form of a script table expression, as join data and replies travel.
  std::vector<std::uint8_t> Packed(const std::string& table) {
    EXPECT_EQ(Run("::packing <- " + table), "");
    std::vector<std::uint8_t> bytes;
    Torvan::PackTableToVector(vm_, Root("packing").GetObject(), bytes);
    return bytes;
  }
  // A packed reply as a script table in ::unpacked.
  void Unpack(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(Run("::unpacked <- {}"), "");
    Torvan::UnpackTableFromVector(vm_, Root("unpacked").GetObject(), bytes);
  }
  // Callbacks that note "join <index>" (accepting) and "lost <index>", with `prefix` (an expression)
  // before each.
  void NoteJoinsAndLosses(const std::string& prefix = "\"\"") {
    ASSERT_EQ(Run("function decide(index, value, request, reply) { note(" + prefix +
                  " + \"join \" + index); return 1; }"
                  "function lost(index) { note(" +
                  prefix + " + \"lost \" + index); }"),
              "");
    server_->callbacks.ConnectRequest = Root("decide");
    server_->callbacks.DisconnectChild = Root("lost");
  }
  void Join(int index, std::uint32_t value, const std::vector<std::uint8_t>& request) {
    transport_.callback->OnPeerJoined(index, value, request.data(),
                                      static_cast<std::uint32_t>(request.size()));
  }

  FakeTransport transport_;
  std::shared_ptr<NetworkServerImpl> server_;
};

TEST_F(NodeEventsTest, WithoutConnectRequestEveryPeerJoinsWithAnEmptyReplyAndIsLogged) {
  Join(2, 7, Packed("{game = \"x\"}"));
  EXPECT_TRUE(transport_.decisions.empty()) << "decided on the transport's thread";
  Frame();
  ASSERT_EQ(transport_.decisions.size(), 1u);
  EXPECT_EQ(transport_.decisions[0].index, 2);
  EXPECT_EQ(transport_.decisions[0].value, 7u);
  EXPECT_TRUE(transport_.decisions[0].accepted);
  EXPECT_TRUE(transport_.decisions[0].reply.empty());
  EXPECT_NE(Debug().find("10.0.0.4:5000"), std::string::npos) << Debug();
  // The newcomer is sent the table without waiting for a change.
  EXPECT_TRUE(server_->TablePassScheduled());
}

TEST_F(NodeEventsTest, ConnectRequestDecidesByScriptTruthAndRepliesWithItsTable) {
  const struct {
    const char* body;
    bool accepted;
    const char* reply;  // ::unpacked.r afterwards
  } cases[] = {
      {"reply.r <- request.game; return 1;", true, "x"},
      {"reply.r <- 2; return null;", false, "2"},
      {"reply.r <- 3; return 0.0;", false, "3"},
      {"reply.r <- 4; return \"no\";", true, "4"},
      {"reply.r <- 5; throw \"refused\"; reply.r = 6;", false, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(
        Run(std::string("function decide(index, value, request, reply) { note(index + \",\" + value); ") +
            c.body + " }"),
        "");
    server_->callbacks.ConnectRequest = Root("decide");
    transport_.decisions.clear();
    Join(1, 9, Packed("{game = \"x\"}"));
    Frame();
    EXPECT_EQ(TakeLog(), "1,9|");
    ASSERT_EQ(transport_.decisions.size(), 1u);
    EXPECT_EQ(transport_.decisions[0].accepted, c.accepted);
    Unpack(transport_.decisions[0].reply);
    EXPECT_EQ(Text("::unpacked.r"), c.reply);
  }
}

TEST_F(NodeEventsTest, CallbacksRunWithTheTorvanTableAsThis) {
  ASSERT_EQ(Run("torvan.mark <- \"torvan \";"), "");
  NoteJoinsAndLosses("this.mark");
  Join(0, 1, {});
  transport_.callback->OnPeerLost(0);
  Frame();
  EXPECT_EQ(TakeLog(), "torvan join 0|torvan lost 0|");
}

TEST_F(NodeEventsTest, JoinAndLossBetweenTwoUpdatesBothRunOnTheNext) {
  NoteJoinsAndLosses();
  Join(3, 0, {});
  transport_.callback->OnPeerLost(3);
  EXPECT_EQ(TakeLog(), "");
  Frame();
  EXPECT_EQ(TakeLog(), "join 3|lost 3|");
  Frame();
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(NodeEventsTest, EventsOfAReleasedNodeDoNothing) {
  NoteJoinsAndLosses();
  Join(0, 0, {});
  transport_.callback->OnPeerLost(0);
  server_.reset();
  Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_TRUE(transport_.decisions.empty());
}

TEST_F(NodeEventsTest, ClientReportsItsConnectResults) {
  FakeTransport clientTransport;
  auto client = std::make_shared<NetworkClientImpl>();
  ASSERT_TRUE(client->Init(&clientTransport, 0, 0));
  ASSERT_EQ(
      Run("function complete(index, value, reply) { note(\"complete \" + index + \" \" + value + \" \" + "
          "reply.len() + \" \" + (\"hello\" in reply ? reply.hello : \"-\")); }"
          "function reject(value, reply) { note(\"reject \" + value + \" \" + reply.len()); }"
          "function parentLost() { note(\"parent lost\"); }"),
      "");
  client->callbacks.ConnectComplete = Root("complete");
  client->callbacks.ConnectReject = Root("reject");
  client->callbacks.DisconnectParent = Root("parentLost");
  const std::vector<std::uint8_t> reply = Packed("{hello = \"there\"}");
  clientTransport.callback->OnConnectAccepted(5, 11, reply.data(), static_cast<std::uint32_t>(reply.size()));
  clientTransport.callback->OnConnectAccepted(6, 12, nullptr, 0);
  clientTransport.callback->OnConnectRejected(1, nullptr, 0);
  clientTransport.callback->OnDisconnected();
  Frame();
  EXPECT_EQ(TakeLog(), "complete 5 11 1 there|complete 6 12 0 -|reject 1 0|parent lost|");
}

TEST_F(NodeEventsTest, AFailingCallbackStopsAtItsSlot) {
  ASSERT_EQ(Run("function lost(index) { note(\"lost \" + index); throw \"bad\"; }"), "");
  server_->callbacks.DisconnectChild = Root("lost");
  transport_.callback->OnPeerLost(0);
  transport_.callback->OnPeerLost(1);
  Frame();
  EXPECT_EQ(TakeLog(), "lost 0|lost 1|");
}

}  // namespace
}  // namespace vemra::test
