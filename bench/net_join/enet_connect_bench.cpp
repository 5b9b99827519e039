// The reference beside net_join_bench: ENet 1.3 connecting a client host to a server host on loopback,
// the server serviced by a thread of its own. Built and run only by ./run against Debian's libenet-dev;
// the project does not depend on ENet.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void BM_EnetConnect(benchmark::State& state) {
  enet_initialize();
  ENetAddress address{ENET_HOST_ANY, 0};
  enet_address_set_host(&address, "127.0.0.1");
  ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  std::atomic<bool> running{true};
  std::thread serverThread([&] {
    ENetEvent event;
    while (running) enet_host_service(server, &event, 1);
  });
  ENetAddress to = server->address;
  enet_address_set_host(&to, "127.0.0.1");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    ENetEvent event;
    while (!(enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)) {
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    enet_peer_disconnect_now(peer, 0);
  }
  running = false;
  serverThread.join();
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}
BENCHMARK(BM_EnetConnect)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
