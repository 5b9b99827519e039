#pragma once
// Players in an input session over the simulated network: a server node and clients that join it, each
// with a local device fed from a seeded generator, stepped one 16 ms update at a time as a game would
// (SyncInput until it answers false, one frame of every player's device after each true answer). It
// records what every node replayed, so tests and benchmarks can compare nodes frame by frame and time
// how long a word takes from its push to its replay elsewhere.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "input/script/input_single.h"
#include "net/nodes/network_node.h"
#include "net/support/sim_net.h"
#include "net/support/sim_transport.h"

namespace vemra::test {

class LockstepRig {
 public:
  static constexpr std::uint32_t kUpdateMs = 16;

  struct Player {
    std::shared_ptr<Torvan::NetworkNode> node;
    std::unique_ptr<SimTransport> transport;
    std::shared_ptr<Torvan::InputSingle> pad = std::make_shared<Torvan::InputSingle>();
    // Per frame advanced, the words of every track as the devices replayed them.
    std::vector<std::vector<std::uint16_t>> frames;
    // Per frame of the own track, the update that pushed it.
    std::vector<int> pushedAt;
    // Per frame of each track, the update this node replayed it in.
    std::vector<std::vector<int>> replayedAt;
    int waited = 0;    // updates that advanced no frame
    bool cut = false;  // gone from the network and no longer updated
  };

  // `players` nodes (player 0 the server) over links of `link`; false when the clients did not all
  // join within 20 simulated seconds.
  LockstepRig(int players, const LinkImpairment& link, std::uint64_t seed);
  bool Joined() const { return joined_; }
  // Begins a session of every node not cut off, on each of them.
  void Begin();
  // Cuts node `index` off from every other node; it is updated no more (as if killed).
  void Cut(std::size_t index);
  void Update();

  SimNet& Net() { return net_; }
  std::vector<Player>& Players() { return players_; }
  int Updates() const { return update_; }
  // The frames both nodes advanced on which their words differ on some track.
  static std::size_t Desyncs(const Player& a, const Player& b);
  // The largest number of updates from a word's push on its node to its replay on any other node,
  // over the frames every node replayed.
  int LongestLead() const;

 private:
  void Advance();

  SimNet net_;
  std::vector<Player> players_;
  std::mt19937 random_;
  int update_ = 0;
  bool joined_ = false;
};

}  // namespace vemra::test
