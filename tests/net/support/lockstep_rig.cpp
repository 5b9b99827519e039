#include "net/support/lockstep_rig.h"

#include <algorithm>

#include "host/threads/engine_signals.h"
#include "input/replay/input_recorder.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"

namespace vemra::test {

namespace {

Endpoint EndpointOf(std::size_t index) {
  return Brel::Net::MakeEndpoint(10, 0, 0, static_cast<std::uint8_t>(index + 1), 5000);
}

}  // namespace

LockstepRig::LockstepRig(int players, const LinkImpairment& link, std::uint64_t seed)
    : net_(seed), players_(static_cast<std::size_t>(players)), random_(static_cast<std::uint32_t>(seed)) {
  net_.SetDefaultLink(link);
  const auto clock = [this] { return std::uint64_t{net_.Now()} * 1000 * 1000; };
  for (int i = 0; i < players; ++i) {
    Player& player = players_[static_cast<std::size_t>(i)];
    const auto slots = static_cast<std::uint32_t>(i == 0 ? players : 0);
    SimNet::Node& node = net_.AddNode(EndpointOf(static_cast<std::size_t>(i)), slots, true);
    node.EnableJoining();
    player.transport = std::make_unique<SimTransport>(node);
    if (i == 0)
      player.node = std::make_shared<Torvan::NetworkServerImpl>();
    else
      player.node = std::make_shared<Torvan::NetworkClientImpl>();
    player.node->SetInputClock(clock);
    player.node->Init(player.transport.get(), 5000, slots);
    if (i > 0) static_cast<Torvan::NetworkClientImpl&>(*player.node).Connect("10.0.0.1", 5000, {});
  }
  const auto allJoined = [this] {
    return std::all_of(players_.begin() + 1, players_.end(),
                       [](const Player& player) { return player.transport->GetState() == 0; });
  };
  for (std::uint32_t ms = 0; ms < 20000 && !allJoined(); ms += kUpdateMs) Advance();
  joined_ = allJoined();
}

void LockstepRig::Advance() {
  net_.Advance(kUpdateMs);
  Torvan::UpdateSignal();
}

void LockstepRig::Begin() {
  const auto count = static_cast<int>(
      std::count_if(players_.begin(), players_.end(), [](const Player& p) { return !p.cut; }));
  for (Player& player : players_) {
    if (player.cut) continue;
    player.node->BeginSyncInput(Sqrat::Object(), count, false);
    player.node->CurrentSession()->SetLocalDevice(player.pad);
    player.frames.clear();
    player.pushedAt.clear();
    player.replayedAt.assign(players_.size(), {});
  }
}

void LockstepRig::Update() {
  Advance();
  ++update_;
  for (Player& player : players_) {
    if (player.cut) continue;
    player.pad->x = static_cast<int>(random_() % 3) - 1;
    player.pad->b[random_() % 12] = static_cast<int>(random_() % 2);
    const auto session = player.node->CurrentSession();
    bool advanced = false;
    while (player.node->SyncInput()) {
      advanced = true;
      std::vector<std::uint16_t> words;
      for (int k = 0; k < session->PlayerCount(); ++k) {
        session->PlayerDevice(k)->Update();
        words.push_back(Brel::InputRecorder::EncodeState(*session->PlayerDevice(k)->GetState()));
        player.replayedAt[static_cast<std::size_t>(k)].push_back(update_);
      }
      player.frames.push_back(std::move(words));
    }
    if (session->Id() != 0) {
      const std::int32_t own = session->Recorder()->Track(session->OwnIndex())->Count();
      while (static_cast<std::int32_t>(player.pushedAt.size()) < own) player.pushedAt.push_back(update_);
    }
    player.waited += advanced ? 0 : 1;
  }
}

void LockstepRig::Cut(std::size_t index) {
  players_.at(index).cut = true;
  for (std::size_t other = 0; other < players_.size(); ++other)
    if (other != index) net_.SetPartition(EndpointOf(index), EndpointOf(other), true);
}

std::size_t LockstepRig::Desyncs(const Player& a, const Player& b) {
  const std::size_t both = std::min(a.frames.size(), b.frames.size());
  std::size_t differing = 0;
  for (std::size_t f = 0; f < both; ++f) differing += a.frames[f] != b.frames[f] ? 1 : 0;
  return differing;
}

int LockstepRig::LongestLead() const {
  int longest = 0;
  for (std::size_t from = 0; from < players_.size(); ++from) {
    if (players_[from].cut) continue;
    for (std::size_t to = 0; to < players_.size(); ++to) {
      if (to == from || players_[to].cut) continue;
      const std::vector<int>& replayed = players_[to].replayedAt[from];
      const std::size_t frames = std::min(replayed.size(), players_[from].pushedAt.size());
      for (std::size_t f = 0; f < frames; ++f)
        longest = std::max(longest, replayed[f] - players_[from].pushedAt[f]);
    }
  }
  return longest;
}

}  // namespace vemra::test
