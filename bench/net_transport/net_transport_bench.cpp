// The UDP transport on loopback: datagrams one node receives and dispatches from 4 senders, against a
// plain recvfrom loop over the same traffic; a payload round trip, against a plain sendto/recvfrom echo;
// one keep-alive round of an idle server with 64 connected peers (its share of a core is the round's
// time over the round's second).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "datagram_sockets.h"
#include "net/transport/udp.h"
#include "trip_batch.h"

namespace {

using namespace Brel::Net;

using netimpair::LoopbackAddress;
using netimpair::LoopbackSocket;
using netimpair::PortOf;

class Counter final : public Brel::IUDPReceiveCallback {
 public:
  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override {}
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override { received.fetch_add(1); }
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override {}
  void OnReceiveFromServer(const void*, std::uint32_t) override { received.fetch_add(1); }
  std::atomic<std::uint64_t> received{0};
};

constexpr int kSenders = 4;
constexpr int kBurst = 64;

// Four senders each send a burst of `size`-byte PeerData; an iteration ends when the receiver has taken
// them all (or what the socket dropped is given up on after 100 ms).
template <class Received>
void SendBursts(benchmark::State& state, std::uint16_t port, const std::vector<int>& senders,
                Received received) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::vector<std::uint8_t>> datagrams;
  for (int i = 0; i < kSenders; ++i) {
    std::vector<std::uint8_t> datagram(size + 2, 'p');
    datagram[0] = 19;
    datagram[1] = static_cast<std::uint8_t>(i);
    datagrams.push_back(datagram);
  }
  const sockaddr_in to = LoopbackAddress(port);
  std::uint64_t expected = received();
  for (auto _ : state) {
    for (int n = 0; n < kBurst; ++n)
      for (int i = 0; i < kSenders; ++i)
        ::sendto(senders[i], datagrams[i].data(), datagrams[i].size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    expected += kBurst * kSenders;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Short sleeps, not a spin: the waiting thread must not take the receiver's core.
    while (received() < expected && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    expected = received();
  }
  state.SetItemsProcessed(state.iterations() * kBurst * kSenders);
}

void BM_DispatchPeerData(benchmark::State& state) {
  Counter counter;
  Brel::UDP server;
  server.SetCallback(&counter);
  server.Open(kSenders, 0, nullptr);
  std::vector<int> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(LoopbackSocket());
    server.Core().AdoptPeer(i, MakeEndpoint(127, 0, 0, 1, PortOf(senders.back())), 1);
  }
  SendBursts(state, server.LocalEndpoint().port, senders, [&] { return counter.received.load(); });
  server.Close();
  for (int fd : senders) ::close(fd);
}
BENCHMARK(BM_DispatchPeerData)->Arg(64)->Arg(1024)->UseRealTime();

void BM_PlainRecvfromLoop(benchmark::State& state) {
  const int receiver = LoopbackSocket();
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> running{true};
  std::thread loop([&] {
    std::vector<std::uint8_t> buffer(65537);
    pollfd fd{receiver, POLLIN, 0};
    while (running) {
      if (::poll(&fd, 1, 10) <= 0) continue;
      while (::recv(receiver, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) received.fetch_add(1);
    }
  });
  std::vector<int> senders;
  for (int i = 0; i < kSenders; ++i) senders.push_back(LoopbackSocket());
  SendBursts(state, PortOf(receiver), senders, [&] { return received.load(); });
  running = false;
  loop.join();
  for (int fd : senders) ::close(fd);
  ::close(receiver);
}
BENCHMARK(BM_PlainRecvfromLoop)->Arg(64)->Arg(1024)->UseRealTime();

// Round trips run back to back on the transports' own threads: the client's callback sends the next
// payload as soon as the answer arrives, the server's callback answers. An iteration is kTrips trips.
constexpr int kTrips = 200;

class Echo final : public Brel::IUDPReceiveCallback {
 public:
  Brel::UDP* server = nullptr;
  Brel::UDP* client = nullptr;
  std::vector<std::uint8_t> payload;
  TripBatch batch;
  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override {}
  void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) override {
    server->SendTo(index, data, size);
  }
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override {}
  void OnReceiveFromServer(const void*, std::uint32_t) override {
    if (batch.Count()) client->SendToServer(payload.data(), static_cast<std::uint32_t>(payload.size()));
  }
};

void BM_PayloadRoundTrip(benchmark::State& state) {
  Echo echo;
  Brel::UDP server, client;
  echo.server = &server;
  echo.client = &client;
  echo.payload.assign(static_cast<std::size_t>(state.range(0)), 'r');
  server.SetCallback(&echo);
  client.SetCallback(&echo);
  server.Open(4, 0, nullptr);
  client.Open(4, 0, nullptr);
  server.Core().AdoptPeer(0, client.LocalEndpoint(), 1);
  client.Core().AdoptServer(server.LocalEndpoint(), 1, 0);
  for (auto _ : state) {
    echo.batch.Start(kTrips);
    client.SendToServer(echo.payload.data(), static_cast<std::uint32_t>(echo.payload.size()));
    echo.batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kTrips);
  client.Close();
  server.Close();
}
BENCHMARK(BM_PayloadRoundTrip)->Arg(64)->UseRealTime();

// Two threads, each blocking in recvfrom, pass the payload to and fro.
void BM_PlainEcho(benchmark::State& state) {
  const int a = LoopbackSocket(), b = LoopbackSocket();
  const sockaddr_in toA = LoopbackAddress(PortOf(a)), toB = LoopbackAddress(PortOf(b));
  std::atomic<bool> running{true};
  TripBatch batch;
  auto bounce = [&](int fd, const sockaddr_in& to, bool counts) {
    std::vector<std::uint8_t> buffer(65537);
    pollfd wait{fd, POLLIN, 0};
    while (running) {
      if (::poll(&wait, 1, 10) <= 0) continue;
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got < 0 || (counts && !batch.Count())) continue;
      ::sendto(fd, buffer.data(), static_cast<std::size_t>(got), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
  };
  std::thread server([&] { bounce(b, toA, false); });
  std::thread client([&] { bounce(a, toB, true); });
  const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 'r');
  for (auto _ : state) {
    batch.Start(kTrips);
    ::sendto(a, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
    batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kTrips);
  running = false;
  server.join();
  client.join();
  ::close(a);
  ::close(b);
}
BENCHMARK(BM_PlainEcho)->Arg(64)->UseRealTime();

// One keep-alive round (64 pings and the round's end) of a server whose 64 peers are a sink socket. A
// round lasts a second, so its CPU time over a second is the keep-alive's share of a core.
void BM_KeepAliveRound64Peers(benchmark::State& state) {
  const int sink = LoopbackSocket();
  Brel::UDP server;
  server.Open(64, 0, nullptr);
  for (int i = 0; i < 64; ++i) server.Core().AdoptPeer(i, MakeEndpoint(127, 0, 0, 1, PortOf(sink)), 1);
  std::uint32_t now = 0;
  for (auto _ : state) {
    for (int step = 0; step < 65; ++step) now += server.Core().KeepAliveStep(now);
    for (int i = 0; i < 64; ++i) server.Core().Slot(i).silence = 0;
  }
  server.Close();
  ::close(sink);
}
BENCHMARK(BM_KeepAliveRound64Peers);

}  // namespace
