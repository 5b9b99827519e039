// Streaming sessions, one run each:
//
// - BM_SpectatorCatchUp: a vemra-headless server plays a one-player lockstep session and streams it; a
//   vemra-headless spectator joins once the server has played 600 frames. Reported: the server's frame
//   when the spectator's header was whole (lag_frames), the spectator's frames from then until its
//   replay came within 24 frames of the server's (catch_up_frames: StreamingPlay goes one frame an
//   update once 16 or fewer are held, and a request brings the words of the last 4 frames, so a spectator
//   that has caught up trails by up to about 20), and the protocol's limit measured beside it: a request
//   every 4th frame brings at most 24 words of a track, so the spectator gains at most 24 / 4 - 1 = 5
//   frames a frame and needs (lag_frames - 24) / 5 frames (limit_frames). The target:
//   catch_up_over_limit within 1.2.
// - BM_Serve16Spectators: a server node in this process over the real transport streams a one-player
//   session to 16 spectator nodes joined over loopback (also in this process), all stepped at 60
//   updates a second once every spectator plays; reported is the CPU time of the server's receiving
//   thread over 5 s as a share of one core (target under 2 %), and the requests it served.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqrat.h>

#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/threads/engine_signals.h"
#include "input/script/input_api.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "net/nodes/network_api.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/transport/udp.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace {

using App::testing::GameRole;
using Clock = std::chrono::steady_clock;

constexpr int kBehind = 600;
constexpr double kGainPerFrame = 24.0 / 4 - 1;
// Frames of the server a caught-up spectator may trail by (the script's constant).
constexpr double kCaughtWithin = 24;

constexpr char kStreamingServer[] = R"(
local server = torvan.NetworkServer();
server.Init(getenv("ROLE_PORT").tointeger(), 2);
local pad = torvan.InputSingle();
local state = { frames = 0, said = false };
server.BeginSyncInput(pad, 1, false);
server.recorder.userdata = { game = "bench" };
server.BeginStreaming();
torvan.SetUpdateFunction(function() {
  pad.x = (state.frames % 3) - 1;
  pad.b0 = (state.frames / 5) % 2;
  while (server.SyncInput()) {
    foreach (device in server.device) device.Update();
    state.frames += 1;
  }
  server.table_this.frame = state.frames;
  if (state.frames >= getenv("BEHIND").tointeger() && !state.said) {
    state.said = true;
    Event("behind " + state.frames);
  }
});
Event("listening");
)";

constexpr char kCatchingSpectator[] = R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local state = { started = false, lag = -1, frames = 0, updates = 0, caught = false };
client.ConnectComplete = function(index, value, reply) {
  client.BeginStreamingPlay(function() {
    state.started = true;
    local frame = client.table_parent.frame;
    state.lag = frame == null ? -1 : frame;
    Event("header " + state.lag);
  }, null);
};
client.Connect("127.0.0.1", getenv("ROLE_SERVER_PORT").tointeger(), {});
torvan.SetUpdateFunction(function() {
  if (!state.started) return;
  state.updates += 1;
  while (client.StreamingPlay()) {
    foreach (device in client.device) device.Update();
    state.frames += 1;
  }
  local server = client.table_parent.frame;
  if (!state.caught && server != null && state.frames + 24 >= server) {
    state.caught = true;
    Event("caught " + state.updates + " " + state.lag);
  }
});
)";

void BM_SpectatorCatchUp(benchmark::State& state) {
  double lag = 0, catchUp = 0;
  for (auto _ : state) {
    const std::uint16_t port = App::testing::FreeUdpPort();
    GameRole server(kStreamingServer), spectator(kCatchingSpectator);
    server.StartHeadless({}, {{"ROLE_PORT", std::to_string(port)}, {"BEHIND", std::to_string(kBehind)}});
    if (!server.WaitForEvent("listening") || !server.WaitForEvent("behind")) {
      state.SkipWithError("the server did not play");
      return;
    }
    spectator.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(port)}});
    const auto caught = spectator.WaitForEvent("caught", std::chrono::seconds(60));
    if (!caught) {
      std::fprintf(stderr, "%s%s", server.Log().c_str(), spectator.Log().c_str());
      state.SkipWithError("the spectator did not catch up");
      return;
    }
    std::istringstream in(caught->substr(7));
    in >> catchUp >> lag;
    state.SetIterationTime(1);
    spectator.Stop();
    server.Stop();
  }
  const double limit = (lag - kCaughtWithin) / kGainPerFrame;
  state.counters["lag_frames"] = lag;
  state.counters["catch_up_frames"] = catchUp;
  state.counters["limit_frames"] = limit;
  state.counters["catch_up_over_limit"] = limit > 0 ? catchUp / limit : 0;
}
BENCHMARK(BM_SpectatorCatchUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Hands the transport's reports to the server node, noting the receiving thread's CPU clock.
class ReceivingThreadProbe final : public Brel::IUDPReceiveCallback {
 public:
  explicit ReceivingThreadProbe(Brel::IUDPReceiveCallback& node) : node_(node) {}

  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override {
    Note();
    requests.fetch_add(1, std::memory_order_relaxed);
    node_.OnReceiveFromPeer(index, data, size);
  }
  void OnPeerJoined(int index, std::uint32_t value, const void* data, std::uint32_t size) override {
    Note();
    node_.OnPeerJoined(index, value, data, size);
  }
  void OnPeerLost(int index) override { node_.OnPeerLost(index); }
  void OnReceiveFromServer(const void* data, std::uint32_t size) override {
    node_.OnReceiveFromServer(data, size);
  }
  void OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) override {
    node_.OnConnectAccepted(index, value, data, size);
  }
  void OnConnectRejected(std::uint32_t value, const void* data, std::uint32_t size) override {
    node_.OnConnectRejected(value, data, size);
  }
  void OnDisconnected() override { node_.OnDisconnected(); }

  // CPU seconds of the receiving thread so far; 0 before its first report.
  double CpuSeconds() const {
    if (!noted_.load(std::memory_order_acquire)) return 0;
    timespec time{};
    clock_gettime(clock_, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
  }

  std::atomic<long> requests{0};

 private:
  void Note() {
    if (noted_.load(std::memory_order_relaxed)) return;
    pthread_getcpuclockid(pthread_self(), &clock_);
    noted_.store(true, std::memory_order_release);
  }

  Brel::IUDPReceiveCallback& node_;
  clockid_t clock_{};
  std::atomic<bool> noted_{false};
};

struct Spectator {
  Brel::UDP transport;
  std::shared_ptr<Torvan::NetworkClientImpl> node = std::make_shared<Torvan::NetworkClientImpl>();
  ~Spectator() { transport.Close(); }
  bool Playing() const {
    const auto session = node->Streaming().Session();
    return session && session->InputSession();
  }
  void Update() {
    while (node->Streaming().Play()) {
      const auto input = node->Streaming().Session()->InputSession();
      for (int track = 0; track < input->PlayerCount(); ++track) input->PlayerDevice(track)->Update();
    }
  }
};

void BM_Serve16Spectators(benchmark::State& state) {
  constexpr int kSpectators = 16;
  HSQUIRRELVM vm = Torvan::ScriptHost::CreateVM();
  Sqrat::Table torvan(vm);
  Sqrat::RootTable(vm).Bind("torvan", torvan);
  Torvan::InstallScriptCallbacks(vm, torvan.GetObject());
  Torvan::RegisterInputAPI(torvan);
  Torvan::RegisterNetworkAPI(torvan);
  double share = 0, served = 0, playing = 0;
  {
    Brel::UDP transport;
    const auto server = std::make_shared<Torvan::NetworkServerImpl>();
    const std::uint16_t port = App::testing::FreeUdpPort();
    ReceivingThreadProbe probe(*server);
    if (!server->Init(&transport, port, kSpectators)) {
      state.SkipWithError("cannot open the server");
      return;
    }
    transport.SetCallback(&probe);
    server->BeginSyncInput(Sqrat::Object(), 1, false);
    Sqrat::Table header(vm);
    header.SetValue("game", "bench");
    server->CurrentSession()->Recorder()->SetUserdata(header);
    server->Streaming().Begin();
    std::vector<std::unique_ptr<Spectator>> spectators;
    for (int i = 0; i < kSpectators; ++i) {
      auto& spectator = *spectators.emplace_back(std::make_unique<Spectator>());
      spectator.node->Init(&spectator.transport, 0, 0);
      spectator.node->Connect("127.0.0.1", port, Sqrat::Object());
      spectator.node->Streaming().BeginPlay(Sqrat::Object(), Sqrat::Object());
    }
    const auto frame = [&] {
      Torvan::UpdateSignal();
      while (server->SyncInput()) server->CurrentSession()->PlayerDevice(0)->Update();
      for (auto& spectator : spectators) spectator->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    };
    const auto ready = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < ready) {
      frame();
      int count = 0;
      for (const auto& spectator : spectators) count += spectator->Playing() ? 1 : 0;
      playing = count;
      if (count == kSpectators) break;
    }
    // Past the catching up: from here on each request brings the frame or so played since the last.
    for (int i = 0; i < 120; ++i) frame();
    for (auto _ : state) {
      const double cpu = probe.CpuSeconds();
      const long requests = probe.requests.load();
      const auto start = Clock::now();
      for (int i = 0; i < 300; ++i) frame();
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      share = (probe.CpuSeconds() - cpu) / wall;
      served = double(probe.requests.load() - requests);
      state.SetIterationTime(wall);
    }
    spectators.clear();
    transport.Close();
  }
  state.counters["spectators_playing"] = playing;
  state.counters["receiving_thread_core_percent"] = 100 * share;
  state.counters["messages_received"] = served;
  Torvan::ShutdownScriptCallbacks();
  torvan = Sqrat::Table();
  sq_close(vm);
}
BENCHMARK(BM_Serve16Spectators)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
