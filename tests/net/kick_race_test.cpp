// A peer's loss is reported once when the keep-alive finds it silent while the game thread kicks it
// (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/transport/transport_core.h"

namespace {

using namespace Brel::Net;

class NullPort final : public DatagramPort {
 public:
  bool Send(std::span<const std::uint8_t>, const Endpoint&) override {
    sent.fetch_add(1);
    return true;
  }
  std::atomic<int> sent{0};
};

class LossCounter final : public Brel::IUDPReceiveCallback {
 public:
  void OnPeerJoined(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnPeerLost(int) override { lost.fetch_add(1); }
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) override {}
  void OnConnectRejected(std::uint32_t, const void*, std::uint32_t) override {}
  void OnDisconnected() override { lost.fetch_add(1); }
  void OnReceiveFromServer(const void*, std::uint32_t) override {}
  std::atomic<int> lost{0};
};

TEST(KeepAliveRace, LossAfterTenSilentRoundsIsReportedOnceWhileAKickRacesIt) {
  const Endpoint peer = MakeEndpoint(10, 0, 0, 2, 5000);
  for (int run = 0; run < 200; ++run) {
    NullPort port;
    LossCounter callback;
    TransportCore core(port);
    core.Start(1, MakeSessionId(nullptr), MakeEndpoint(127, 0, 0, 1, 4000));
    core.SetCallback(&callback);
    core.AdoptPeer(0, peer, 9);
    core.AdoptServer(peer, 9, 0);
    core.Slot(0).silence = 9;  // the next round is the tenth without a word
    core.Client().silence = 9;
    std::atomic<bool> go{false};
    std::thread keepAlive([&] {
      while (!go) {
      }
      core.KeepAliveStep(0);
      core.KeepAliveStep(1);
    });
    go = true;
    core.Kick(0, false);
    core.Leave();
    keepAlive.join();
    EXPECT_EQ(callback.lost.load(), 2) << "run " << run;
    EXPECT_EQ(core.GetPeerState(0), kFree);
    EXPECT_EQ(core.GetState(), kFree);
  }
}

}  // namespace
