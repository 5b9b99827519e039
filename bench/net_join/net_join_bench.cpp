// Joining a server with the UDP transport on loopback: the time from Connect to OnConnectAccepted
// directly, and the spread of that time over 100 joins through vemra-netimpair at 20 % loss each way.
// The handshake paces itself (its join data leaves on the pass after the Punch, 128 ms after the
// Join), so the floor of a join is one pass plus one round trip.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/transport/udp.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Counts what the benchmark waits for; a server accepts every join with an empty reply.
class Waiter final : public Brel::IUDPReceiveCallback {
 public:
  explicit Waiter(Brel::UDP* acceptingServer = nullptr) : server_(acceptingServer) {}
  void OnPeerJoined(int index, std::uint32_t, const void*, std::uint32_t) override {
    if (server_) server_->AcceptPeer(index, 0, nullptr, 0);
  }
  void OnPeerLost(int) override { Count(lost_); }
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override { Count(accepted_); }
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override { Count(rejected_); }
  void OnDisconnected() override {}
  void OnReceiveFromServer(const void*, std::uint32_t) override {}

  // Until one more acceptance than `seen` (true) or one more rejection, or `limit` passes.
  bool WaitAccepted(int seen, int rejectedSeen, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, limit, [&] { return accepted_ > seen || rejected_ > rejectedSeen; });
    return accepted_ > seen;
  }
  void WaitLost(int seen, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, limit, [&] { return lost_ > seen; });
  }
  int Accepted() {
    std::lock_guard guard(lock_);
    return accepted_;
  }
  int Rejected() {
    std::lock_guard guard(lock_);
    return rejected_;
  }
  int Lost() {
    std::lock_guard guard(lock_);
    return lost_;
  }

 private:
  void Count(int& counter) {
    std::lock_guard guard(lock_);
    ++counter;
    changed_.notify_all();
  }
  Brel::UDP* server_;
  std::mutex lock_;
  std::condition_variable changed_;
  int accepted_ = 0, rejected_ = 0, lost_ = 0;
};

// A server that accepts every join, and a client. The waiters outlive the transports, which report to
// them until they close.
struct Pair {
  Waiter serverEvents{&server}, clientEvents;
  Brel::UDP server, client;

  explicit Pair(std::uint32_t maxPeers) {
    server.SetCallback(&serverEvents);
    client.SetCallback(&clientEvents);
    server.Open(maxPeers, 0, nullptr);
    client.Open(4, 0, nullptr);
  }
  // One join at `port`: Connect until accepted (a failed attempt starts again); the time it took. The
  // client then leaves, and the server is given a moment to free the slot.
  double JoinOnce(std::uint16_t port) {
    const int accepted = clientEvents.Accepted(), lost = serverEvents.Lost();
    const auto start = Clock::now();
    int rejected = clientEvents.Rejected();
    client.Connect("127.0.0.1", port, nullptr, 0);
    while (!clientEvents.WaitAccepted(accepted, rejected, std::chrono::seconds(60))) {
      rejected = clientEvents.Rejected();
      client.Reconnect();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.Leave();
    serverEvents.WaitLost(lost, std::chrono::milliseconds(200));
    return seconds;
  }
};

void BM_ConnectToAcceptedOnLoopback(benchmark::State& state) {
  Pair pair(4);
  for (auto _ : state) state.SetIterationTime(pair.JoinOnce(pair.server.LocalEndpoint().port));
}
BENCHMARK(BM_ConnectToAcceptedOnLoopback)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// vemra-netimpair between a client and `upstream`; the port it listens on.
class Proxy {
 public:
  Proxy(std::uint16_t upstream, const std::string& loss) {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    std::vector<std::string> arguments = {
        VEMRA_NETIMPAIR, "--listen", "127.0.0.1:0", "--upstream", "127.0.0.1:" + std::to_string(upstream),
        "--loss",        loss,       "--seed",      "5"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, VEMRA_NETIMPAIR, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string line;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipe[0]);
    const auto at = line.find("\"listen\":");
    if (at != std::string::npos) port_ = static_cast<std::uint16_t>(std::stoul(line.substr(at + 9)));
  }
  ~Proxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// All joins in one iteration; the counters give their spread.
void BM_ConnectThroughLoss(benchmark::State& state) {
  const int joins = static_cast<int>(state.range(0));
  // Leave notices get lost too: room for the slots that wait for their silence to end.
  Pair pair(64);
  Proxy proxy(pair.server.LocalEndpoint().port, "0.2");
  if (proxy.Port() == 0) return state.SkipWithError("vemra-netimpair did not start");
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (int i = 0; i < joins; ++i) times.push_back(pair.JoinOnce(proxy.Port()));
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double share) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
  };
  state.counters["median_ms"] = at(0.5) * 1e3;
  state.counters["p95_ms"] = at(0.95) * 1e3;
  state.counters["max_ms"] = times.back() * 1e3;
  state.counters["failed_attempts"] = pair.clientEvents.Rejected();
}
BENCHMARK(BM_ConnectThroughLoss)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
