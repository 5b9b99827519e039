// Replicated tables between real processes, one run each:
//
// - BM_KeyReachesPeer/<loss %>: a vemra-headless server changes the key `ping` every 4th frame and a
//   vemra-headless client behind vemra-netimpair (20 ms each way, the loss given) notes the frame its
//   script first reads each value; both stamp with timeGetTime (the system's monotonic clock, shared by
//   the processes). Reported: the median and 95th percentile in ms; at 0 % loss also the floor measured
//   beside it: the proxy's one-way delay, measured through a second proxy of the same settings, plus one
//   frame (the change is made in the update function, and the table pass it schedules runs at the next
//   firing of the update signal) plus half a frame (the peer's script reads at its next update). The
//   targets: the clean median within 1.2x the floor; the 95th percentile within 2x (10 %) and 3x (20 %)
//   the clean median.
// - BM_TablePass32Children: a server node in this process over the real transport, 32 client
//   transports joined to it over loopback that acknowledge every update as a node does; each iteration
//   changes one key and fires the update signal, which runs one table pass (one image, 32 sends, which
//   the transport queues for its sending thread). The time is that of the game thread's firing (also
//   its median, 95th percentile and CPU time); the target is under 50 us. `children_current` counts the
//   children whose replica reached the last revision afterwards.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/threads/engine_signals.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_server_impl.h"
#include "net/tables/network_table_dst.h"
#include "net/transport/udp.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace {

using App::testing::GameRole;
using App::testing::NetImpairProcess;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kPings = 90;
constexpr char kProxyDelayMs[] = "20";

constexpr char kPingServer[] = R"(
local server = torvan.NetworkServer();
server.Init(getenv("ROLE_PORT").tointeger(), 1);
local state = { joined = false, sent = 0 };
server.ConnectRequest = function(index, value, request, reply) { state.joined = true; return true; };
torvan.SetUpdateFunction(function() {
  if (!state.joined || state.sent >= 90 || (::GetCount() % 4) != 0) return;
  state.sent += 1;
  local now = torvan.timeGetTime();
  server.table_this.ping = state.sent;
  Event("sent " + state.sent + " " + now);
});
Event("listening");
)";

constexpr char kPingClient[] = R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local state = { last = null };
client.ConnectComplete = function(index, value, reply) { Event("joined"); };
client.Connect("127.0.0.1", getenv("ROLE_SERVER_PORT").tointeger(), {});
torvan.SetUpdateFunction(function() {
  local ping = client.table_parent.ping;
  if (ping == null || ping == state.last) return;
  state.last = ping;
  Event("seen " + ping + " " + torvan.timeGetTime());
});
)";

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size())));
  return values[at];
}

// "<word> <n> <ms>" lines of one kind, by n.
std::map<int, long long> Stamps(const std::vector<std::string>& lines, const std::string& word) {
  std::map<int, long long> stamps;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind;
    int n = 0;
    long long ms = 0;
    if (in >> kind >> n >> ms && kind == word) stamps[n] = ms;
  }
  return stamps;
}

std::vector<std::string> ProxySettings(double loss) {
  return {"--loss", std::to_string(loss), "--delay", kProxyDelayMs, "--seed", "53"};
}

// The proxy's one-way delay: datagrams from a socket through a proxy of these settings to another.
double MeasuredOneWayMs(const std::vector<std::string>& settings) {
  const int upstream = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(upstream, reinterpret_cast<sockaddr*>(&address), &length);
  NetImpairProcess proxy(ntohs(address.sin_port), settings);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = address;
  to.sin_port = htons(proxy.ListenPort());
  std::vector<double> delays;
  for (int i = 0; i < 20 && proxy.Started(); ++i) {
    const auto sent = Clock::now();
    const char byte = 1;
    ::sendto(sender, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd readable{upstream, POLLIN, 0};
    if (::poll(&readable, 1, 500) != 1) continue;
    char buffer[16];
    ::recv(upstream, buffer, sizeof buffer, 0);
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  ::close(sender);
  ::close(upstream);
  proxy.Stop();
  return Percentile(delays, 0.5);
}

// The calling thread's CPU time so far.
double ThreadCpuUs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double cleanMedianMs = 0;

void BM_KeyReachesPeer(benchmark::State& state) {
  const double loss = double(state.range(0)) / 100.0;
  std::vector<double> latencies;
  for (auto _ : state) {
    const std::uint16_t port = App::testing::FreeUdpPort();
    GameRole server(kPingServer), client(kPingClient);
    server.StartHeadless({}, {{"ROLE_PORT", std::to_string(port)}});
    if (!server.WaitForEvent("listening")) {
      state.SkipWithError("the server did not start");
      return;
    }
    NetImpairProcess proxy(port, ProxySettings(loss));
    client.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(proxy.ListenPort())}});
    if (!client.WaitForEvent("joined") || !server.WaitForEvent("sent " + std::to_string(kPings))) {
      std::string events;
      for (const std::string& line : client.Events()) events += "client: " + line + "\n";
      for (const std::string& line : server.Events()) events += "server: " + line + "\n";
      std::fprintf(stderr, "%s%s%s", events.c_str(), server.Log().c_str(), client.Log().c_str());
      state.SkipWithError("the session did not run");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto sent = Stamps(server.Events(), "sent");
    const auto seen = Stamps(client.Events(), "seen");
    for (const auto& [n, at] : seen)
      if (const auto from = sent.find(n); from != sent.end()) latencies.push_back(double(at - from->second));
    state.SetIterationTime(1);
    client.Stop();
    server.Stop();
    proxy.Stop();
  }
  const double median = Percentile(latencies, 0.5), p95 = Percentile(latencies, 0.95);
  state.counters["values_seen"] = double(latencies.size());
  state.counters["median_ms"] = median;
  state.counters["p95_ms"] = p95;
  if (loss == 0) {
    cleanMedianMs = median;
    const double floor = MeasuredOneWayMs(ProxySettings(0)) + 1.5 * kFrameMs;
    state.counters["floor_ms"] = floor;
    state.counters["median_over_floor"] = median / floor;
  } else if (cleanMedianMs > 0) {
    state.counters["p95_over_clean_median"] = p95 / cleanMedianMs;
  }
}
BENCHMARK(BM_KeyReachesPeer)
    ->Arg(0)
    ->Arg(10)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A client transport that acknowledges the server's table updates as a node's parent link does.
class AcknowledgingChild final : public Brel::IUDPReceiveCallback {
 public:
  explicit AcknowledgingChild(std::uint16_t port) {
    udp_.SetCallback(this);
    udp_.Open(0, 0, nullptr);
    udp_.Connect("127.0.0.1", port, nullptr, 0);
  }
  ~AcknowledgingChild() override { udp_.Close(); }
  bool Joined() { return udp_.GetState() == 0; }
  std::uint32_t Revision() const { return replica_.Revision(); }

  void OnReceiveFromServer(const void* data, std::uint32_t size) override {
    const auto update = Torvan::DecodeTableUpdate({static_cast<const std::uint8_t*>(data), size});
    if (!update) return;
    replica_.ApplyUpdate(update->image.data(), static_cast<int>(update->image.size()));
    std::uint8_t ack[Torvan::kTableAckBytes];
    Torvan::EncodeTableAck(ack, update->revision);
    udp_.SendToServer(ack, sizeof ack);
  }
  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override {}
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override {}

 private:
  Brel::UDP udp_;
  Torvan::NetworkTableDst replica_;
};

void BM_TablePass32Children(benchmark::State& state) {
  constexpr int kChildren = 32;
  Brel::UDP transport;
  const auto server = std::make_shared<Torvan::NetworkServerImpl>();
  const std::uint16_t port = App::testing::FreeUdpPort();
  if (!server->Init(&transport, port, kChildren)) {
    state.SkipWithError("cannot open the server");
    return;
  }
  std::vector<std::unique_ptr<AcknowledgingChild>> children;
  for (int i = 0; i < kChildren; ++i) children.push_back(std::make_unique<AcknowledgingChild>(port));
  // Joins are decided on the game thread, at the update signal.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end &&
         !std::all_of(children.begin(), children.end(), [](const auto& child) { return child->Joined(); })) {
    Torvan::UpdateSignal();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int connected = 0;
  for (int i = 0; i < kChildren; ++i) connected += transport.GetPeerState(i) == 0 ? 1 : 0;
  for (int i = 0; i < 20; ++i) {
    Torvan::UpdateSignal();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  Torvan::NetworkTableSrc& table = *server->OwnTable();
  std::int32_t value = 0;
  std::vector<double> wallUs, cpuUs;
  for (auto _ : state) {
    (void)table.Assign("k" + std::to_string(value % 16), Torvan::ReplicatedValue::Integer(value),
                       Torvan::NetworkTableSrc::Assignment::kPlain);
    ++value;
    const double cpuStart = ThreadCpuUs();
    const auto start = Clock::now();
    Torvan::UpdateSignal();
    const auto end = Clock::now();
    cpuUs.push_back(ThreadCpuUs() - cpuStart);
    wallUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.SetIterationTime(wallUs.back() / 1e6);
    // The children's acknowledgements arrive between frames, as they do at 60 Hz.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  state.counters["children_connected"] = connected;
  // The firing alone: its wall time's spread, and the game thread's own CPU time in it (the benchmark's
  // CPU column also holds the key's assignment and the sleep between frames).
  state.counters["median_us"] = Percentile(wallUs, 0.5);
  state.counters["p95_us"] = Percentile(wallUs, 0.95);
  state.counters["cpu_median_us"] = Percentile(cpuUs, 0.5);
  // Every child reaches the last revision: the queued sends arrive.
  const std::uint32_t last = table.Revision();
  const auto settle = Clock::now() + std::chrono::seconds(2);
  const auto current = [&] {
    return std::count_if(children.begin(), children.end(),
                         [&](const auto& c) { return c->Revision() == last; });
  };
  while (current() < connected && Clock::now() < settle) {
    Torvan::UpdateSignal();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  state.counters["children_current"] = double(current());
  children.clear();
  transport.Close();
}
BENCHMARK(BM_TablePass32Children)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
