// Script messages, one run each:
//
// - BM_AsyncAcknowledged/<loss %>: a vemra-headless client behind vemra-netimpair (20 ms each way, the
//   loss given) sends asynchronous messages to a vemra-headless server and stamps, with timeGetTime,
//   each send and its callback. At 0 % loss one message every 4th frame (90 in all); at 20 % loss 1,000
//   messages, 10 a frame. Reported: how many came back acknowledged, the median and 95th percentile in
//   ms and in the sender's frames, and the floor: one frame to send (the resend slot transmits at the
//   next firing), the round trip the client's transport measures to the server, and one frame to run
//   the completion. The targets: at 0 % the median within 1.3x the floor; at 20 % every message
//   acknowledged and the 95th percentile within 18 frames plus one round trip (the third
//   transmission). On a loaded machine frames stretch, so the frames figure is the one to judge.
// - BM_ReceiveFrame: a server node in this process with a script ReceiveFromChild; between two frames 17
//   messages arrive (1,000 a second at 60 frames a second), and the firing of the update signal that
//   delivers them is timed. The target: under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/threads/engine_signals.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_api.h"
#include "net/nodes/network_server_impl.h"
#include "net/support/fake_transport.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"
#include "support/script_runner.h"

namespace {

using App::testing::GameRole;
using App::testing::NetImpairProcess;

constexpr double kFrameMs = 1000.0 / 60.0;

constexpr char kReceiver[] = R"(
// Held by the root table: nothing else refers to it once the script has run.
::server <- torvan.NetworkServer();
::server.Init(getenv("ROLE_PORT").tointeger(), 1);
::received <- 0;
::server.ReceiveFromChild = function(index, message) { ::received += 1; };
Event("listening");
)";

// ROLE_COUNT messages, ROLE_PER_FRAME on every ROLE_EVERY-th frame.
constexpr char kSender[] = R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local total = getenv("ROLE_COUNT").tointeger(), perFrame = getenv("ROLE_PER_FRAME").tointeger();
local every = getenv("ROLE_EVERY").tointeger();
local state = { joined = false, next = 0, ended = 0, frame = 0 };
client.ConnectComplete = function(index, value, reply) {
  state.joined = true;
  Event("joined");
};
Event("connecting " + client.Connect("127.0.0.1", getenv("ROLE_SERVER_PORT").tointeger(), {}));
function Completion(id) {
  return function(acknowledged) {
    Event((acknowledged ? "acked " : "failed ") + id + " " + torvan.timeGetTime() + " " + state.frame);
    state.ended += 1;
    if (state.ended == total) Event("ended " + client.GetParentDelay());
  };
}
torvan.SetUpdateFunction(function() {
  state.frame += 1;
  // A second of joined frames first, so the transport's round trip has been measured.
  if (!state.joined || state.frame < 60 || state.frame % every != 0) return;
  for (local i = 0; i < perFrame && state.next < total; i++) {
    Event("sent " + state.next + " " + torvan.timeGetTime() + " " + state.frame);
    client.SendToParentAsync({ id = state.next, text = "message" }, Completion(state.next));
    state.next += 1;
  }
});
)";

struct Stamp {
  long long ms = 0;
  long long frame = 0;
};

// "<word> <n> <ms> <frame>" lines of one kind, by n.
std::map<int, Stamp> Stamps(const std::vector<std::string>& lines, const std::string& word) {
  std::map<int, Stamp> stamps;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind;
    int n = 0;
    Stamp stamp;
    if (in >> kind >> n >> stamp.ms >> stamp.frame && kind == word) stamps[n] = stamp;
  }
  return stamps;
}

double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * double(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// The round trip of the clean run: under loss the transport may have no measure to give.
double cleanRoundTripMs = 0;

void BM_AsyncAcknowledged(benchmark::State& state) {
  const int loss = static_cast<int>(state.range(0));
  const int count = loss == 0 ? 90 : 1000;
  std::vector<double> latencies, frames;
  double roundTripMs = 0;
  std::size_t failed = 0;
  for (auto _ : state) {
    const std::uint16_t port = App::testing::FreeUdpPort();
    GameRole server(kReceiver), client(kSender);
    server.StartHeadless({}, {{"ROLE_PORT", std::to_string(port)}});
    if (!server.WaitForEvent("listening")) {
      state.SkipWithError("the server did not start");
      return;
    }
    NetImpairProcess proxy(port, {"--loss", std::to_string(loss / 100.0), "--delay", "20", "--seed", "55"});
    client.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(proxy.ListenPort())},
                              {"ROLE_COUNT", std::to_string(count)},
                              {"ROLE_PER_FRAME", loss == 0 ? "1" : "10"},
                              {"ROLE_EVERY", loss == 0 ? "4" : "1"}});
    const auto ended = client.WaitForEvent("ended ", std::chrono::seconds(60));
    if (!ended) {
      std::string events;
      for (const std::string& line : client.Events()) events += "client: " + line + "\n";
      std::fprintf(stderr, "%s%s%s", events.c_str(), server.Log().c_str(), client.Log().c_str());
      state.SkipWithError("the session did not run");
      return;
    }
    roundTripMs = std::stod(ended->substr(6));
    const auto sent = Stamps(client.Events(), "sent");
    const auto acked = Stamps(client.Events(), "acked");
    failed = Stamps(client.Events(), "failed").size();
    for (const auto& [n, at] : acked)
      if (const auto from = sent.find(n); from != sent.end()) {
        latencies.push_back(double(at.ms - from->second.ms));
        frames.push_back(double(at.frame - from->second.frame));
      }
    state.SetIterationTime(1);
    client.Stop();
    server.Stop();
    proxy.Stop();
  }
  if (loss == 0) cleanRoundTripMs = roundTripMs;
  if (roundTripMs <= 0 || roundTripMs > 10000) roundTripMs = cleanRoundTripMs;
  const double median = Quantile(latencies, 0.5), p95 = Quantile(latencies, 0.95);
  state.counters["acknowledged"] = double(latencies.size());
  state.counters["failed"] = double(failed);
  state.counters["median_ms"] = median;
  state.counters["p95_ms"] = p95;
  state.counters["median_frames"] = Quantile(frames, 0.5);
  state.counters["p95_frames"] = Quantile(frames, 0.95);
  state.counters["rtt_ms"] = roundTripMs;
  if (loss == 0) {
    const double floor = 2 * kFrameMs + roundTripMs;
    state.counters["floor_ms"] = floor;
    state.counters["median_over_floor"] = median / floor;
  } else {
    state.counters["p95_target_ms"] = 18 * kFrameMs + roundTripMs;
    const double targetFrames = 18 + roundTripMs / kFrameMs;
    state.counters["p95_target_frames"] = targetFrames;
    // How many needed a fourth transmission or more: 0.36^3 = 4.7 % expected, so the 95th percentile
    // sits near the edge of the third transmission's frames.
    state.counters["beyond_target"] =
        double(std::count_if(frames.begin(), frames.end(), [&](double f) { return f > targetFrames; })) /
        double(std::max<std::size_t>(frames.size(), 1));
  }
}
BENCHMARK(BM_AsyncAcknowledged)
    ->Arg(0)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReceiveFrame(benchmark::State& state) {
  constexpr int kPerFrame = 17;
  HSQUIRRELVM vm = Torvan::ScriptHost::CreateVM();
  Sqrat::Table torvan(vm);
  Sqrat::RootTable(vm).Bind("torvan", torvan);
  Torvan::InstallScriptCallbacks(vm, torvan.GetObject());
  Torvan::RegisterNetworkAPI(torvan);
  vemra::testing::RunScript(vm,
                            "::received <- 0; ::message <- {id = 12, frame = 3400, text = \"a short text\"};"
                            "function receive(index, table) { ::received += table.id; }");
  std::vector<std::uint8_t> packed;
  Torvan::PackTableToVector(vm, Sqrat::RootTable(vm).GetSlot("message").GetObject(), packed);
  vemra::test::FakeTransport transport;
  {
    const auto server = std::make_shared<Torvan::NetworkServerImpl>();
    server->Init(&transport, 0, 1);
    transport.peerStates.assign(1, 0);
    server->callbacks.ReceiveFromChild = Sqrat::RootTable(vm).GetSlot("receive");
    std::vector<std::uint8_t> message(Torvan::kScriptMessageHeaderBytes);
    message.insert(message.end(), packed.begin(), packed.end());
    std::uint32_t sequence = 0;
    for (auto _ : state) {
      state.PauseTiming();
      for (int i = 0; i < kPerFrame; ++i) {
        Torvan::EncodeScriptMessageHeader(message.data(), ++sequence);
        server->OnReceiveFromPeer(0, message.data(), static_cast<std::uint32_t>(message.size()));
      }
      transport.sent.clear();
      state.ResumeTiming();
      Torvan::UpdateSignal();
    }
    state.counters["delivered"] = double(server->Messages().Counts().delivered);
  }
  Torvan::ShutdownScriptCallbacks();
  torvan = Sqrat::Table();
  sq_close(vm);
}
BENCHMARK(BM_ReceiveFrame)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
