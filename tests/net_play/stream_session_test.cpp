// Streaming between real processes: two vemra-headless players in lockstep, the server streaming their
// session to a spectator that joins through the impairment proxy, and a spectator of that spectator.
#include <gtest/gtest.h>

#include <string>

#include "net_play/stream_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

std::string Port(std::uint16_t port) { return std::to_string(port); }

TEST(StreamSession, SpectatorsReplayThePlayersWordsThroughLossAndEndWithTheStream) {
  const Environment frames = {{"STREAM_HASH_AT", "120"}, {"STREAM_END_AT", "150"}};
  const std::uint16_t serverPort = FreeUdpPort(), spectatorPort = FreeUdpPort();
  GameRole server(kStreamServerRole), player(kStreamPlayerRole), spectator(kStreamSpectatorRole),
      relayed(kStreamSpectatorRole);
  Environment settings = frames;
  settings["ROLE_PORT"] = Port(serverPort);
  server.StartHeadless({}, settings);
  ASSERT_TRUE(server.WaitForEvent("listening")) << server.Log();
  settings = frames;
  settings["ROLE_SERVER_PORT"] = Port(serverPort);
  player.StartHeadless({}, settings);
  ASSERT_EQ(server.WaitForEvent("streaming"), "streaming true") << server.Log();

  NetImpairProcess proxy(serverPort, {"--loss", "0.1", "--delay", "10", "--jitter", "5", "--seed", "56"});
  ASSERT_TRUE(proxy.Started());
  settings = frames;
  settings["ROLE_SERVER_PORT"] = Port(proxy.ListenPort());
  settings["ROLE_PORT"] = Port(spectatorPort);
  spectator.StartHeadless({}, settings);
  ASSERT_TRUE(spectator.WaitForEvent("listening")) << spectator.Log();
  settings = frames;
  settings["ROLE_SERVER_PORT"] = Port(spectatorPort);
  relayed.StartHeadless({}, settings);

  EXPECT_EQ(spectator.WaitForEvent("start"), "start 2 stream") << spectator.Log();
  EXPECT_EQ(relayed.WaitForEvent("start"), "start 2 stream") << relayed.Log();
  const auto hash = server.WaitForEvent("hash");
  ASSERT_TRUE(hash) << server.Log();
  EXPECT_EQ(player.WaitForEvent("hash"), hash) << player.Log();
  EXPECT_EQ(spectator.WaitForEvent("hash"), hash) << spectator.Log();
  EXPECT_EQ(relayed.WaitForEvent("hash"), hash) << relayed.Log();
  EXPECT_TRUE(server.WaitForEvent("ended")) << server.Log();
  for (GameRole* watcher : {&spectator, &relayed}) {
    const auto end = watcher->WaitForEvent("end");
    ASSERT_TRUE(end) << watcher->Log();
    EXPECT_GE(std::stoi(end->substr(4)), 120) << *end;
  }
  const std::string counts = proxy.Stop();
  EXPECT_NE(counts.find("\"clients\":1"), std::string::npos) << counts;
  for (GameRole* role : {&relayed, &spectator, &player, &server}) EXPECT_EQ(role->Stop(), 0) << role->Log();
}

}  // namespace
}  // namespace App::testing
