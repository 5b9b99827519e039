// Lockstep input: frames advanced a second over the simulated network with 40 ms one way at 0, 5, 10
// and 20 % loss for two and four players, how many updates a word takes from its push to its replay on
// the other nodes beyond the session's delay, frames on which nodes disagree; and the time of one
// SyncInput on a four-player server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/nodes/framework_messages.h"
#include "net/nodes/network_server_impl.h"
#include "net/support/fake_transport.h"
#include "net/support/lockstep_rig.h"

namespace {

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

}  // namespace
