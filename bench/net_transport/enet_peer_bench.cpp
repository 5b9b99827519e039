// The reference side of net_transport_bench: ENet 1.3 with unsequenced packets on loopback, in the
// same shapes (4 senders' bursts to one receiving host; ping-pong between two hosts each serviced by
// its own thread). Built and run only by ./run, which installs Debian's libenet-dev for it: the
// project itself does not depend on ENet.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include "trip_batch.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kSenders = 4;
constexpr int kBurst = 64;
constexpr int kTrips = 200;

ENetHost* Listen(std::size_t peers) {
  ENetAddress address{ENET_HOST_ANY, 0};
  enet_address_set_host(&address, "127.0.0.1");
  return enet_host_create(&address, peers, 1, 0, 0);
}

// Connects `client` to `server`, servicing both until each side has seen the connection.
ENetPeer* Connect(ENetHost* client, ENetHost* server) {
  ENetAddress address = server->address;
  enet_address_set_host(&address, "127.0.0.1");
  ENetPeer* peer = enet_host_connect(client, &address, 1, 0);
  bool clientUp = false, serverUp = false;
  ENetEvent event;
  while (!clientUp || !serverUp) {
    if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) clientUp = true;
    if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) serverUp = true;
  }
  return peer;
}

void Send(ENetPeer* peer, const std::vector<std::uint8_t>& payload) {
  enet_peer_send(peer, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_UNSEQUENCED));
}

// flushEach: each packet leaves in a datagram of its own, as the transport's payloads do; otherwise ENet
// packs the small packets of a burst into few datagrams.
void EnetReceive(benchmark::State& state, bool flushEach) {
  ENetHost* server = Listen(kSenders);
  std::vector<ENetHost*> clients;
  std::vector<ENetPeer*> peers;
  for (int i = 0; i < kSenders; ++i) {
    clients.push_back(enet_host_create(nullptr, 1, 1, 0, 0));
    peers.push_back(Connect(clients.back(), server));
  }
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> running{true};
  std::thread receiver([&] {
    ENetEvent event;
    while (running)
      while (enet_host_service(server, &event, 1) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          received.fetch_add(1);
          enet_packet_destroy(event.packet);
        }
  });
  const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 'p');
  std::uint64_t expected = 0;
  for (auto _ : state) {
    for (int n = 0; n < kBurst; ++n)
      for (int i = 0; i < kSenders; ++i) {
        Send(peers[i], payload);
        if (flushEach) enet_host_flush(clients[i]);
      }
    for (ENetHost* client : clients) enet_host_flush(client);
    expected += kBurst * kSenders;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (received < expected && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    expected = received;
    ENetEvent event;
    for (ENetHost* client : clients)
      while (enet_host_service(client, &event, 0) > 0) {
      }
  }
  state.SetItemsProcessed(state.iterations() * kBurst * kSenders);
  running = false;
  receiver.join();
  for (ENetHost* client : clients) enet_host_destroy(client);
  enet_host_destroy(server);
}
void BM_EnetReceiveUnsequenced(benchmark::State& state) { EnetReceive(state, false); }
void BM_EnetReceiveUnsequencedOnePerDatagram(benchmark::State& state) { EnetReceive(state, true); }
BENCHMARK(BM_EnetReceiveUnsequenced)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_EnetReceiveUnsequencedOnePerDatagram)->Arg(64)->Arg(1024)->UseRealTime();

void BM_EnetPingPong(benchmark::State& state) {
  ENetHost* server = Listen(1);
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  ENetPeer* toServer = Connect(client, server);
  const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 'r');
  std::atomic<bool> running{true};
  std::atomic<bool> kick{false};
  TripBatch batch;
  std::thread serverThread([&] {
    ENetEvent event;
    while (running)
      if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_peer_send(
            event.peer, 0,
            enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_UNSEQUENCED));
        enet_packet_destroy(event.packet);
        enet_host_flush(server);
      }
  });
  std::thread clientThread([&] {
    ENetEvent event;
    while (running) {
      if (kick.exchange(false)) {
        Send(toServer, payload);
        enet_host_flush(client);
      }
      if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
        if (batch.Count()) {
          Send(toServer, payload);
          enet_host_flush(client);
        }
      }
    }
  });
  for (auto _ : state) {
    batch.Start(kTrips);
    kick = true;
    batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kTrips);
  running = false;
  serverThread.join();
  clientThread.join();
  enet_host_destroy(client);
  enet_host_destroy(server);
}
BENCHMARK(BM_EnetPingPong)->Arg(64)->UseRealTime();

struct EnetRuntime {
  EnetRuntime() { enet_initialize(); }
  ~EnetRuntime() { enet_deinitialize(); }
} runtime;

}  // namespace
