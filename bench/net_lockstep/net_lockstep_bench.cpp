// Lockstep input: frames advanced a second over the simulated network with 40 ms one way at 0, 5, 10
// and 20 % loss for two and four players, how many updates a word takes from its push to its replay on
// the other nodes beyond the session's delay, frames on which nodes disagree; the time of one SyncInput
// on a four-player server; and the same session between real processes: vemra-headless players, each
// client behind a vemra-netimpair of its own adding 40 ms one way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/nodes/framework_messages.h"
#include "net/nodes/network_server_impl.h"
#include "net/support/fake_transport.h"
#include "net/support/lockstep_rig.h"
#include "net_play/lockstep_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"
#include "support/temp_folder.h"

namespace {

using App::testing::GameRole;
using App::testing::NetImpairProcess;
using vemra::test::FakeTransport;
using vemra::test::LockstepRig;

constexpr int kUpdates = 60 * 1000 / LockstepRig::kUpdateMs;  // a simulated minute

void BM_LockstepSimulatedMinute(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const double loss = static_cast<double>(state.range(1)) / 100;
  double framesPerSecond = 0, waited = 0, leadOverDelay = 0, desyncs = 0, delay = 0;
  for (auto _ : state) {
    LockstepRig rig(players, {.loss = loss, .delay = 40}, 9);
    if (!rig.Joined()) {
      state.SkipWithError("the clients did not join");
      return;
    }
    rig.Begin();
    for (int update = 0; update < kUpdates; ++update) rig.Update();
    auto& nodes = rig.Players();
    delay = nodes[0].node->CurrentSession()->Delay();
    framesPerSecond =
        static_cast<double>(nodes[0].frames.size()) * 1000 / (kUpdates * LockstepRig::kUpdateMs);
    waited = nodes[0].waited;
    leadOverDelay = rig.LongestLead() - delay;
    desyncs = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i)
      desyncs += static_cast<double>(LockstepRig::Desyncs(nodes[0], nodes[i]));
  }
  state.counters["frames_per_s"] = framesPerSecond;
  state.counters["waited"] = waited;
  state.counters["delay"] = delay;
  state.counters["lead_over_delay"] = leadOverDelay;
  state.counters["desyncs"] = desyncs;
}
BENCHMARK(BM_LockstepSimulatedMinute)
    ->ArgsProduct({{2, 4}, {0, 5, 10, 20}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One update of a four-player server: its clients' InputFrames arrive (untimed), then SyncInput until
// it answers false, one frame of every device after each true answer. Manual time: the SyncInput calls.
void BM_SyncInputFourPlayers(benchmark::State& state) {
  constexpr int kPlayers = 4;
  FakeTransport transport;
  transport.peerRtt.assign(kPlayers - 1, 80);
  auto server = std::make_shared<Torvan::NetworkServerImpl>();
  server->Init(&transport, 0, kPlayers - 1);
  server->BeginSyncInput(Sqrat::Object(), kPlayers, false);
  const auto session = server->CurrentSession();
  const std::uint32_t id = session->Id();
  std::vector<std::uint8_t> message(Torvan::InputFramesBytes(kPlayers));
  std::vector<std::uint32_t> counts(kPlayers);
  const std::uint16_t words[5] = {1, 2, 3, 4, 5};
  std::uint32_t sent = 0;
  double calls = 0;
  for (auto _ : state) {
    transport.sent.clear();
    sent = std::min<std::uint32_t>(sent + 1,
                                   static_cast<std::uint32_t>(session->Recorder()->Track(0)->Count()) + 3);
    for (int player = 1; player < kPlayers; ++player) {
      for (int j = 0; j < kPlayers; ++j)
        counts[j] = static_cast<std::uint32_t>(session->Recorder()->Track(j)->Count());
      counts[player] = sent;
      Torvan::EncodeInputFrames(message.data(), static_cast<std::uint8_t>(player), id, words, counts);
      server->OnReceiveFromPeer(player - 1, message.data(), static_cast<std::uint32_t>(message.size()));
    }
    const auto start = std::chrono::steady_clock::now();
    int made = 1;
    while (server->SyncInput()) {
      ++made;
      for (int player = 0; player < kPlayers; ++player) session->PlayerDevice(player)->Update();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           made);
    calls += made;
  }
  state.counters["calls_per_update"] = calls / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SyncInputFourPlayers)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- between real processes ----

constexpr int kProcessFrames = 900;
constexpr double kUpdateMs = 1000.0 / 60;

// Every 8th update step each player holds the next of 16 patterns of buttons 0-3 (keys Z, X, C, A):
// a word that comes back only 128 steps later, so a change replayed anywhere names its press.
std::string CountingInputScript(const vemra::testing::TempFolder& folder) {
  constexpr int kKeys[] = {44, 45, 46, 30};
  const std::string path = (folder.Path() / "counting.txt").string();
  std::ofstream out(path);
  for (int step = 8, pattern = 1; step < 4000; step += 8, pattern = (pattern + 1) % 16) {
    const int before = (pattern + 15) % 16;
    for (int bit = 0; bit < 4; ++bit)
      if (((pattern ^ before) >> bit) & 1)
        out << step << " key " << kKeys[bit] << ((pattern >> bit) & 1 ? " down" : " up") << "\n";
  }
  return path;
}

// The numbers after the first `skip` words of the role's first event line that starts with `prefix`.
std::vector<long long> Numbers(GameRole& role, const std::string& prefix, int skip) {
  std::vector<long long> numbers;
  for (const std::string& line : role.Events()) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i < skip && in >> word; ++i) {
    }
    for (long long n = 0; in >> n;) numbers.push_back(n);
    break;
  }
  return numbers;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size())))];
}

double cleanTwoPlayerFps = 0;

// Players (state.range(0)) and loss in % (range(1)): frames advanced a second from the first frame to
// the 900th on the server; the lead: from the update on which a player's pad changed to the far node's
// replay of that change, in 60 Hz frames beyond the session's delay (((round trip / 2) + 15) / 16 of the
// largest GetInputDelay), median, 95th percentile and largest over every pair of nodes; desyncs: nodes whose
// hash of the 900 frames differs from the server's.
void BM_LockstepBetweenProcesses(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const std::string loss = std::to_string(static_cast<double>(state.range(1)) / 100);
  double fps = 0, leadMedian = 0, lead95 = 0, leadMost = 0, desyncs = 0, delayFrames = 0;
  for (auto _ : state) {
    const vemra::testing::TempFolder inputs;
    const App::testing::Environment common = {{"ROLE_FRAMES", std::to_string(kProcessFrames)},
                                              {"ROLE_TIMES", "1"},
                                              {"VEMRA_INPUT_SCRIPT", CountingInputScript(inputs)}};
    const std::uint16_t port = App::testing::FreeUdpPort();
    GameRole server(App::testing::kLockstepServerRole);
    App::testing::Environment settings = common;
    settings["ROLE_PORT"] = std::to_string(port);
    settings["ROLE_PLAYERS"] = std::to_string(players);
    server.StartHeadless({}, settings);
    if (!server.WaitForEvent("listening")) return state.SkipWithError("the server did not start");
    std::vector<std::unique_ptr<NetImpairProcess>> proxies;
    std::vector<std::unique_ptr<GameRole>> clients;
    for (int i = 1; i < players; ++i) {
      proxies.push_back(std::make_unique<NetImpairProcess>(
          port, std::vector<std::string>{"--loss", loss, "--delay", "40", "--seed", std::to_string(54 + i)}));
      clients.push_back(std::make_unique<GameRole>(App::testing::kLockstepClientRole));
      settings = common;
      settings["ROLE_SERVER_PORT"] = std::to_string(proxies.back()->ListenPort());
      clients.back()->StartHeadless({}, settings);
      if (clients.back()->WaitForEvent("complete") != "complete " + std::to_string(i - 1))
        return state.SkipWithError("a client did not join in its slot");
    }
    std::vector<GameRole*> roles = {&server};
    for (auto& client : clients) roles.push_back(client.get());
    std::vector<std::string> done;
    for (GameRole* role : roles) {
      const auto line = role->WaitForEvent("done 1 ");
      if (!line || !role->WaitForEvent("changes " + std::to_string(players - 1)))
        return state.SkipWithError("a player did not advance its frames");
      done.push_back(*line);
    }
    const std::vector<long long> span = Numbers(server, "span ", 1);
    fps = (kProcessFrames - 1) * 1000.0 / static_cast<double>(span.at(1) - span.at(0));
    delayFrames = static_cast<double>((span.at(2) / 2 + 15) / 16);
    desyncs = 0;
    for (const std::string& line : done) desyncs += line == done[0] ? 0 : 1;
    // Each change replayed on another node against the last press of its word before it.
    std::vector<double> leads;
    for (int from = 0; from < players; ++from) {
      const std::vector<long long> presses = Numbers(*roles[from], "presses", 1);
      for (int to = 0; to < players; ++to) {
        if (to == from) continue;
        const std::vector<long long> changes =
            Numbers(*roles[to], "changes " + std::to_string(from) + " ", 2);
        for (std::size_t c = 0; c + 1 < changes.size(); c += 2) {
          long long pressed = -1;
          for (std::size_t p = 0; p + 1 < presses.size() && presses[p + 1] <= changes[c + 1]; p += 2)
            if (presses[p] == changes[c]) pressed = presses[p + 1];
          if (pressed >= 0)
            leads.push_back(static_cast<double>(changes[c + 1] - pressed) / kUpdateMs - delayFrames);
        }
      }
    }
    leadMedian = Percentile(leads, 0.5);
    lead95 = Percentile(leads, 0.95);
    leadMost = leads.empty() ? 0 : *std::max_element(leads.begin(), leads.end());
  }
  if (players == 2 && state.range(1) == 0) cleanTwoPlayerFps = fps;
  state.counters["frames_per_s"] = fps;
  state.counters["ratio_to_clean_two"] = cleanTwoPlayerFps > 0 ? fps / cleanTwoPlayerFps : 0;
  state.counters["delay"] = delayFrames;
  state.counters["lead_over_delay_median"] = leadMedian;
  state.counters["lead_over_delay_p95"] = lead95;
  state.counters["lead_over_delay_most"] = leadMost;
  state.counters["desyncs"] = desyncs;
}
// The clean two-player run first: the others are compared with it.
BENCHMARK(BM_LockstepBetweenProcesses)
    ->Args({2, 0})
    ->Args({2, 5})
    ->Args({2, 10})
    ->Args({2, 20})
    ->Args({4, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
