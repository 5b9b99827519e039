// The script classes NetworkServer and NetworkClient: binding errors, the answers before Init, the
// properties, and two objects joining over loopback with their tables.
#include <gtest/gtest.h>

#include <string>

#include "net/nodes/node_fixture.h"

namespace vemra::test {
namespace {

using NetworkApiTest = NodeTest;

TEST_F(NetworkApiTest, BindingErrors) {
  ASSERT_EQ(Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"), "");
  const struct {
    const char* call;
    const char* error;  // the start of the error text
  } cases[] = {
      {"torvan.NetworkServer.Init(0, 1)", "this function isn't static"},
      {"::server.Init(0)", "wrong number of parameters"},
      {"::server.Init(0, 1, 2)", "wrong number of parameters"},
      {"::server.Init({}, 1)", "wrong type ("},
      {"::client.GetConnectState(1)", "wrong number of parameters"},
      {"::client.Connect(\"127.0.0.1\", [], null)", "wrong type ("},
      {"::server.Init(-1, 1)", "Init: port -1 is outside 0-65535"},
      {"::server.Init(65536, 1)", "Init: port 65536 is outside 0-65535"},
      {"::server.Init(0, 256)", "Init: maxChildren 256 is outside 0-255"},
      {"::client.Init(0, -1)", "Init: maxChildren -1 is outside 0-255"},
      {"::client.Connect(\"127.0.0.1\", 70000, null)", "Connect: port 70000 is outside 0-65535"},
      {"::server.Connect(\"127.0.0.1\", 1, null)", "the index 'Connect' does not exist"},
      {"::server.table_this = 1", "the index 'table_this' does not exist"},
  };
  for (const auto& c : cases) {
    const std::string error = Run(c.call);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.call << ": " << error;
  }
}

TEST_F(NetworkApiTest, AnswersBeforeInit) {
  ASSERT_EQ(Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"), "");
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"::server.Standby(1, \"x\", 2)", "false"},
      {"::client.Standby(1, \"x\", 2)", "false"},
      {"::server.EndSyncInput()", "true"},
      {"::client.EndSyncInput()", "true"},
      {"::server.GetChildDelay(0)", "0"},
      {"::client.GetChildDelay(0)", "0"},
      {"::client.GetConnectState()", "1"},
      {"::client.GetParentDelay()", "0"},
      {"::client.Connect(\"127.0.0.1\", 1, {a = 1})", "false"},
      {"::client.Reconnect() == null", "true"},
      {"::server.table_this == null && ::server.table_child == null", "true"},
      {"::client.table_this == null && ::client.table_parent == null", "true"},
      {"::server.device == null && ::server.recorder == null", "true"},
      {"::server.ConnectRequest == null && ::client.DisconnectParent == null", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.expression), c.value) << c.expression;
}

TEST_F(NetworkApiTest, CallbackPropertiesHoldWhatWasLastWritten) {
  ASSERT_EQ(Run("::client <- torvan.NetworkClient();"
                "function first() {} function second() {}"
                "::client.ConnectReject = first; ::client.ConnectReject = second;"
                "::client.ReceiveFromChild = 5;"),
            "");
  EXPECT_EQ(Text("::client.ConnectReject == second"), "true");
  EXPECT_EQ(Text("::client.ReceiveFromChild"), "5");
}

TEST_F(NetworkApiTest, InitMakesTheTablesAndOpensTheTransport) {
  ASSERT_EQ(Run("::client <- torvan.NetworkClient(); ::opened <- ::client.Init(0, 3);"), "");
  EXPECT_EQ(Text("::opened"), "true");
  EXPECT_EQ(Text("::client.table_this instanceof torvan.NetworkTableSrc"), "true");
  EXPECT_EQ(Text("::client.table_parent instanceof torvan.NetworkTableDst"), "true");
  EXPECT_EQ(Text("::client.table_child.len()"), "3");
  EXPECT_EQ(Text("::client.table_child[2] instanceof torvan.NetworkTableDst"), "true");
  EXPECT_EQ(Text("::client.table_this == ::client.table_this"), "true");
  // A client without a parent answers for its own children.
  EXPECT_EQ(Text("::client.GetChildDelay(7)"), "0");
  EXPECT_EQ(Text("::client.GetConnectState()"), "1");
  ASSERT_EQ(Run("::client = null"), "");
}

TEST_F(NetworkApiTest, AClientJoinsAServerOverLoopbackAndTheirTablesMeet) {
  ASSERT_EQ(
      Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"
          "::server.ConnectRequest = function(index, value, request, reply) {"
          "  note(\"request \" + index + \" \" + request.game); reply.welcome <- \"in\"; return true; };"
          "::client.ConnectComplete = function(index, value, reply) { note(\"complete \" + reply.welcome); };"
          "::server.DisconnectChild = function(index) { note(\"child left \" + index); };"
          "::server.Init(0, 2); ::client.Init(0, 0);"
          "::server.table_this.score <- 10; ::client.table_this.name <- \"peer\";"),
      "");
  const std::uint16_t port = PortOf("server");
  ASSERT_NE(port, 0);
  ASSERT_EQ(Run("::connecting <- ::client.Connect(\"127.0.0.1\", " + std::to_string(port) +
                ", {game = \"vemra test\"})"),
            "");
  EXPECT_EQ(Text("::connecting"), "true");
  EXPECT_TRUE(FramesUntil([&] {
    return Text("::client.table_parent.score == 10 && ::server.table_child[0].name == \"peer\"") == "true";
  })) << TakeLog();
  EXPECT_EQ(TakeLog(), "request 0 vemra test|complete in|");
  EXPECT_EQ(Text("::client.GetConnectState()"), "0");
  ASSERT_EQ(Run("::server.table_this.score = 11"), "");
  EXPECT_TRUE(FramesUntil([&] { return Text("::client.table_parent.score") == "11"; }));
  // Releasing the client closes its transport: the server is told its child left.
  ASSERT_EQ(Run("::client = null"), "");
  EXPECT_TRUE(FramesUntil([&] { return !Text("::log").empty(); }));
  EXPECT_EQ(TakeLog(), "child left 0|");
  ASSERT_EQ(Run("::server = null"), "");
}

}  // namespace
}  // namespace vemra::test
