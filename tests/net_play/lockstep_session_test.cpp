// Input in lockstep between real processes: vemra-headless players, each pressing keys from its own
// seed, advance the same frames on the same words of every track, straight and through the impairment
// proxy; a killed client is dropped and the others go on in a new session.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net_play/lockstep_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

// A server and its clients playing sessions; with proxy settings each client joins through a proxy of
// its own (each link impaired on its own, as players' links are).
class LockstepGroup {
 public:
  LockstepGroup(int players, int frames, const std::vector<std::string>& proxySettings = {})
      : players_(players), frames_(std::to_string(frames)) {
    server_.StartHeadless({"--input-seed", std::to_string(seeds_++)},
                          {{"ROLE_PORT", std::to_string(port_)},
                           {"ROLE_PLAYERS", std::to_string(players)},
                           {"ROLE_FRAMES", frames_}});
    if (!server_.WaitForEvent("listening")) return;
    for (int i = 1; i < players; ++i) {
      std::uint16_t joinPort = port_;
      if (!proxySettings.empty()) {
        std::vector<std::string> settings = proxySettings;
        settings.insert(settings.end(), {"--seed", std::to_string(seeds_)});
        proxies_.push_back(std::make_unique<NetImpairProcess>(port_, settings));
        if (!proxies_.back()->Started()) return;
        joinPort = proxies_.back()->ListenPort();
      }
      clients_.push_back(std::make_unique<GameRole>(kLockstepClientRole));
      clients_.back()->StartHeadless(
          {"--input-seed", std::to_string(seeds_++)},
          {{"ROLE_SERVER_PORT", std::to_string(joinPort)}, {"ROLE_FRAMES", frames_}});
      // One join at a time: the slots follow the clients' order.
      if (!clients_.back()->WaitForEvent("complete")) return;
    }
    started_ = true;
  }

  bool Started() const { return started_; }
  GameRole& Server() { return server_; }
  GameRole& Client(std::size_t i) { return *clients_.at(i); }
  std::size_t Clients() const { return clients_.size(); }
  // Ends the proxies; the counts each printed.
  std::vector<std::string> StopProxies() {
    std::vector<std::string> counts;
    for (auto& proxy : proxies_) counts.push_back(proxy->Stop());
    return counts;
  }

  // Every role's "done ROUND" line, the server's first.
  std::vector<std::optional<std::string>> Done(int round) {
    const std::string prefix = "done " + std::to_string(round) + " ";
    std::vector<std::optional<std::string>> lines{server_.WaitForEvent(prefix)};
    for (auto& client : clients_) lines.push_back(client->WaitForEvent(prefix));
    return lines;
  }

  // Each role's events and log.
  std::string Logs() {
    std::string logs = "server:\n" + Report(server_);
    for (std::size_t i = 0; i < clients_.size(); ++i)
      logs += "client " + std::to_string(i) + ":\n" + Report(*clients_[i]);
    return logs;
  }

 private:
  static std::string Report(GameRole& role) {
    std::string report;
    for (const std::string& line : role.Events()) report += "  " + line + "\n";
    return report + role.Log();
  }

  static inline int seeds_ = 54;
  int players_;
  std::string frames_;
  std::uint16_t port_ = FreeUdpPort();
  GameRole server_{kLockstepServerRole};
  std::vector<std::unique_ptr<NetImpairProcess>> proxies_;
  std::vector<std::unique_ptr<GameRole>> clients_;
  bool started_ = false;
};

// The done lines of one session: all there, all equal, of `frames` frames of `players` tracks that each
// carried some input.
void ExpectLockstep(const std::vector<std::optional<std::string>>& lines, int round, int frames, int players,
                    const std::string& context) {
  ASSERT_TRUE(lines.at(0)) << context;
  for (const auto& line : lines) EXPECT_EQ(line, lines[0]) << context;
  const std::string head = "done " + std::to_string(round) + " " + std::to_string(frames) + " ";
  ASSERT_TRUE(lines[0]->starts_with(head)) << *lines[0];
  const std::string counts = lines[0]->substr(lines[0]->rfind(' ') + 1);
  int tracks = 0;
  for (std::size_t from = 0; from <= counts.size();) {
    const std::size_t comma = std::min(counts.find(',', from), counts.size());
    EXPECT_GT(std::stoi(counts.substr(from, comma - from)), 0) << "track " << tracks << " carried no input";
    ++tracks;
    from = comma + 1;
  }
  EXPECT_EQ(tracks, players) << *lines[0];
}

std::vector<std::string> Impaired(const char* loss) {
  return {"--loss", loss, "--delay", "40", "--jitter", "20"};
}

// The four runs go side by side: each is bound by its frame pace, not by the processor.
TEST(LockstepSession, TwoPlayersAdvance1200EqualFramesStraightAndThroughLoss) {
  constexpr int kFrames = 1200;
  LockstepGroup clean(2, kFrames);
  LockstepGroup lossy5(2, kFrames, Impaired("0.05"));
  LockstepGroup lossy10(2, kFrames, Impaired("0.1"));
  LockstepGroup lossy20(2, kFrames, Impaired("0.2"));
  const std::pair<const char*, LockstepGroup*> runs[] = {
      {"clean", &clean}, {"5 %", &lossy5}, {"10 %", &lossy10}, {"20 %", &lossy20}};
  for (auto [name, group] : runs) {
    ASSERT_TRUE(group->Started()) << name << "\n" << group->Logs();
    ExpectLockstep(group->Done(1), 1, kFrames, 2, name + ("\n" + group->Logs()));
  }
  for (auto [name, group] : runs) {
    for (const std::string& counts : group->StopProxies()) {
      EXPECT_NE(counts.find("\"clients\":1"), std::string::npos) << name << " " << counts;
      EXPECT_EQ(counts.find("\"lost\":0,"), std::string::npos) << name << " lost nothing: " << counts;
    }
  }
}

TEST(LockstepSession, ThreeAndFourPlayersAdvanceEqualFrames) {
  constexpr int kFrames = 300;
  LockstepGroup three(3, kFrames);
  LockstepGroup four(4, kFrames, Impaired("0.05"));
  ASSERT_TRUE(three.Started()) << three.Logs();
  ASSERT_TRUE(four.Started()) << four.Logs();
  ExpectLockstep(three.Done(1), 1, kFrames, 3, three.Logs());
  ExpectLockstep(four.Done(1), 1, kFrames, 4, four.Logs());
}

// The client in the last slot is killed mid-session: the session stalls, the server drops it, and its
// script begins a session of the two players left, which the other client joins.
TEST(LockstepSession, AKilledClientIsDroppedAndTheOthersPlayANewSession) {
  constexpr int kFrames = 120;
  LockstepGroup group(3, kFrames);
  ASSERT_TRUE(group.Started()) << group.Logs();
  ExpectLockstep(group.Done(1), 1, kFrames, 3, group.Logs());
  const auto joinedLast = [&](std::size_t i) {
    const std::vector<std::string> events = group.Client(i).Events();
    return std::find(events.begin(), events.end(), "complete 1") != events.end();
  };
  const std::size_t last = joinedLast(0) ? 0 : 1;
  ASSERT_TRUE(joinedLast(last)) << group.Logs();
  const std::size_t other = 1 - last;
  group.Client(last).Stop(SIGKILL);

  EXPECT_EQ(group.Server().WaitForEvent("child lost"), "child lost 1") << group.Logs();
  EXPECT_EQ(group.Server().WaitForEvent("begin"), "begin 2 2") << group.Logs();
  EXPECT_EQ(group.Client(other).WaitForEvent("begin"), "begin 2 2") << group.Logs();
  const std::vector<std::optional<std::string>> lines = {group.Server().WaitForEvent("done 2 "),
                                                         group.Client(other).WaitForEvent("done 2 ")};
  ExpectLockstep(lines, 2, kFrames, 2, group.Logs());
  EXPECT_EQ(group.Server().Stop(), 0) << group.Logs();
  EXPECT_EQ(group.Client(other).Stop(), 0) << group.Logs();
}

}  // namespace
}  // namespace App::testing
