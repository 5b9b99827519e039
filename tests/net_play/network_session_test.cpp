// Network play between real processes: vemra-headless roles (once the game program) joining, deciding,
// replicating their tables through the impairment proxy, losing each other and joining again.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "net_play/net_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

std::string Port(std::uint16_t port) { return std::to_string(port); }

// A server role listening on a free port, and the port.
struct ListeningServer {
  explicit ListeningServer(const Environment& environment = {}, bool program = false) {
    Environment settings = environment;
    settings["ROLE_PORT"] = Port(port);
    if (program)
      role.StartProgram(settings);
    else
      role.StartHeadless({}, settings);
    listening = role.WaitForEvent("listening").has_value();
  }
  std::uint16_t port = FreeUdpPort();
  GameRole role{kServerRole};
  bool listening = false;
};

TEST(NetworkSession, AJoinCarriesTablesBothWaysAndARejectCarriesItsReply) {
  ListeningServer server;
  ASSERT_TRUE(server.listening) << server.role.Log();
  GameRole player(kClientRole), stranger(kClientRole);
  player.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(server.port)}});
  EXPECT_EQ(player.WaitForEvent("complete"), "complete 0 {welcome=slot 0}") << player.Log();
  // The stranger asks only now, so the player's request is the server's first whatever the load.
  stranger.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(server.port)}, {"ROLE_GAME", "other"}});
  const auto rejected = stranger.WaitForEvent("reject");
  ASSERT_TRUE(rejected) << stranger.Log();
  EXPECT_TRUE(rejected->ends_with(" {reason=not this game}")) << *rejected;
  EXPECT_TRUE(player.WaitForEvent("converged 1000")) << player.Log();
  EXPECT_TRUE(server.role.WaitForEvent("converged -1000")) << server.role.Log();

  std::string requests;
  for (const std::string& line : server.role.Events())
    if (line.starts_with("request ")) requests += line + "\n";
  EXPECT_NE(requests.find("request 0 {game=net play}\n"), std::string::npos) << requests;
  EXPECT_NE(requests.find(" {game=other}\n"), std::string::npos) << requests;
  EXPECT_EQ(player.Stop(), 0) << player.Log();
  EXPECT_EQ(stranger.Stop(), 0) << stranger.Log();
  EXPECT_EQ(server.role.Stop(), 0) << server.role.Log();
}

class ImpairedSession : public ::testing::TestWithParam<const char*> {};

// Both sides change a key every frame for 3 s while the proxy loses and reorders their datagrams.
TEST_P(ImpairedSession, TablesConvergeThroughTheProxy) {
  ListeningServer server(Environment{{"ROLE_CHANGES", "180"}});
  ASSERT_TRUE(server.listening) << server.role.Log();
  NetImpairProcess proxy(server.port, {"--loss", GetParam(), "--reorder", "0.2", "--delay", "10", "--jitter",
                                       "5", "--seed", "53"});
  ASSERT_TRUE(proxy.Started());
  GameRole client(kClientRole);
  client.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(proxy.ListenPort())}, {"ROLE_CHANGES", "180"}});
  ASSERT_TRUE(client.WaitForEvent("complete 0")) << client.Log();
  EXPECT_TRUE(client.WaitForEvent("converged 1000")) << client.Log();
  EXPECT_TRUE(server.role.WaitForEvent("converged -1000")) << server.role.Log();
  const std::string counts = proxy.Stop();
  EXPECT_NE(counts.find("\"clients\":1"), std::string::npos) << counts;
}

INSTANTIATE_TEST_SUITE_P(Loss, ImpairedSession, ::testing::Values("0.05", "0.1", "0.2"),
                         [](const auto& info) { return "Percent" + std::to_string(5 << info.index); });

TEST(NetworkSession, AKilledClientIsSeenByDisconnectChildWithin11Seconds) {
  ListeningServer server;
  ASSERT_TRUE(server.listening) << server.role.Log();
  GameRole client(kClientRole);
  client.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(server.port)}});
  ASSERT_TRUE(client.WaitForEvent("converged")) << client.Log();
  const auto killed = Clock::now();
  client.Stop(SIGKILL);
  ASSERT_EQ(server.role.WaitForEvent("child lost", seconds(20)), "child lost 0") << server.role.Log();
  EXPECT_LE(Clock::now() - killed, seconds(11));
  EXPECT_EQ(server.role.Stop(), 0) << server.role.Log();
}

// The server is killed and started again on its port with another table: the client sees its parent
// go, joins the new one with the request it joined with, and both tables meet again.
TEST(NetworkSession, AClientReconnectsIntoARestartedServer) {
  ListeningServer server;
  ASSERT_TRUE(server.listening) << server.role.Log();
  GameRole client(kClientRole);
  client.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(server.port)}});
  ASSERT_TRUE(client.WaitForEvent("converged 1000")) << client.Log();
  ASSERT_TRUE(server.role.WaitForEvent("converged -1000")) << server.role.Log();

  const auto killed = Clock::now();
  server.role.Stop(SIGKILL);
  ASSERT_TRUE(client.WaitForEvent("parent lost", seconds(20))) << client.Log();
  EXPECT_LE(Clock::now() - killed, seconds(11));
  server.role.StartHeadless({}, {{"ROLE_PORT", Port(server.port)}, {"ROLE_ORIGIN", "2000"}});
  ASSERT_TRUE(server.role.WaitForEvent("listening")) << server.role.Log();
  EXPECT_EQ(client.WaitForEvent("complete"), "complete 0 {welcome=slot 0}") << client.Log();
  EXPECT_TRUE(server.role.WaitForEvent("request 0 {game=net play}")) << server.role.Log();
  EXPECT_TRUE(client.WaitForEvent("converged 2000")) << client.Log();
  EXPECT_TRUE(server.role.WaitForEvent("converged -1000")) << server.role.Log();
  EXPECT_EQ(client.Stop(), 0) << client.Log();
  EXPECT_EQ(server.role.Stop(), 0) << server.role.Log();
}

// The game program as the server; a client that ends leaves at once rather than going silent.
TEST(NetworkSession, TheGameProgramServesAHeadlessClient) {
  ListeningServer server({}, true);
  ASSERT_TRUE(server.listening) << server.role.Log();
  GameRole client(kClientRole);
  client.StartHeadless({}, {{"ROLE_SERVER_PORT", Port(server.port)}});
  EXPECT_EQ(client.WaitForEvent("complete"), "complete 0 {welcome=slot 0}") << client.Log();
  EXPECT_TRUE(client.WaitForEvent("converged 1000")) << client.Log();
  EXPECT_TRUE(server.role.WaitForEvent("converged -1000")) << server.role.Log();
  const auto stopped = Clock::now();
  EXPECT_EQ(client.Stop(), 0) << client.Log();
  EXPECT_EQ(server.role.WaitForEvent("child lost", seconds(20)), "child lost 0") << server.role.Log();
  EXPECT_LT(Clock::now() - stopped, seconds(5)) << "the child went silent instead of leaving";
  EXPECT_EQ(server.role.Stop(), 0) << server.role.Log();
}

}  // namespace
}  // namespace App::testing
