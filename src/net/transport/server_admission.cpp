#include "net/transport/server_admission.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Brel::Net {
namespace {

// A knocker that is not reachable waits this many knocks for the last free slot, then is redirected.
constexpr std::uint32_t kLastSlotKnocks = 8;
// A step 2 counts from a knocker only within this long of a step 0 sent to it.
constexpr std::uint32_t kIntroductionMemory = 10000;
constexpr std::size_t kIntroducedCapacity = 4096;

bool HoldsJoinData(int state) { return state == kReceivingJoinData || state == kJoined; }

}  // namespace

ServerAdmission::ServerAdmission(TransportCore& core, JoinHost& host)
    : core_(core), host_(host), introduced_(kIntroductionMemory, kIntroducedCapacity) {}

int ServerAdmission::ConnectedSlots(const Endpoint& sender, std::uint32_t token,
                                    bool& alreadyConnected) const {
  int connected = 0;
  alreadyConnected = false;
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (slot.state.load() != kConnected) continue;
    if (slot.endpoint.Load() == sender && slot.token.load() == token) alreadyConnected = true;
    ++connected;
  }
  return connected;
}

void ServerAdmission::OnJoin(const Join& packet, const Endpoint& sender, std::uint32_t now) {
  if (core_.MaxPeers() == 0) return core_.Drops().Count(DropReason::kState, now);
  if (packet.session != core_.Session()) return core_.Drops().Count(DropReason::kSession, now);
  bool alreadyConnected = false;
  const int connected = ConnectedSlots(sender, packet.token, alreadyConnected);
  if (alreadyConnected) return;

  // Each connected peer's reachability as the table knows it; the knocker's entry last, so that making
  // room for the peers' entries cannot push it out.
  ReachabilityTable& table = core_.Reachability();
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (slot.state.load() != kConnected) continue;
    const ReachabilityTable::Entry& entry = table.Touch(slot.endpoint.Load(), now);
    if (slot.reachable.load() == 0) slot.reachable.store(entry.reachable);
  }
  ReachabilityTable::Entry& knocker = table.Touch(sender, now);
  knocker.knocks += static_cast<std::uint32_t>(connected);
  // Once a knocker has shown it is real (its step 2 came back), one more introduction at once: the
  // first left both routers open, so this one marks the peers reachable as well.
  const bool introduce = knocker.requests++ % kIntroductionInterval == 0 || knocker.introduceAgain;
  knocker.introduceAgain = false;
  const bool reachable = knocker.reachable != 0;
  const std::uint32_t knocks = knocker.knocks;
  // One forged request must not buy a datagram for every peer each time: only now and then.
  if (introduce && connected > 0) Introduce(sender, now);

  const auto maxPeers = static_cast<int>(core_.MaxPeers());
  if (connected < maxPeers) {
    const bool lastSlot = connected != 0 && connected == maxPeers - 1;
    if (!lastSlot || reachable) {
      std::uint8_t out[1];
      return core_.Send({out, EncodePunch(out)}, sender, now);
    }
    if (knocks < kLastSlotKnocks) return;
  }
  Redirect(sender, now);
}

void ServerAdmission::Introduce(const Endpoint& knocker, std::uint32_t now) {
  std::uint8_t out[PeerCheck::kSize];
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (slot.state.load() != kConnected) continue;
    const Endpoint peer = slot.endpoint.Load();
    core_.Send({out, Encode(PeerCheck{0, peer}, out)}, knocker, now);
    core_.Send({out, Encode(PeerCheck{0, knocker}, out)}, peer, now);
  }
  introduced_.Remember(knocker, now);
}

void ServerAdmission::Redirect(const Endpoint& knocker, std::uint32_t now) {
  const std::uint32_t maxPeers = core_.MaxPeers();
  const std::uint32_t limit = std::min(Redirect::kMaxCandidates, maxPeers);
  std::array<int, Redirect::kMaxCandidates> listed{};
  std::uint32_t count = 0;
  while (count < limit) {
    // The roomy choice has the most free slots (the last of equals); among the roomy ones seen, the
    // tight choice has the fewest non-zero free slots in its subtree, so that subtrees fill evenly.
    int roomy = -1, tight = -1;
    std::uint32_t largest = 0, smallest = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < maxPeers; ++i) {
      const int index = static_cast<int>(i);
      PeerRecord& slot = core_.Slot(index);
      if (std::find(listed.begin(), listed.begin() + count, index) != listed.begin() + count) continue;
      if (slot.state.load() != kConnected || slot.reachable.load() == 0) continue;
      const std::uint32_t free = slot.freeSlots.load();
      if (free < largest) continue;
      largest = free;
      roomy = index;
      const std::uint32_t subtree = slot.subtreeFreeSlots.load();
      if (subtree != 0 && subtree < smallest) {
        smallest = subtree;
        tight = index;
      }
    }
    const int chosen = tight >= 0 ? tight : roomy;
    if (chosen < 0) break;
    listed[count++] = chosen;
  }
  if (count == 0) return;
  // The next redirect sees the room this one is about to use, until that peer's next Status.
  PeerRecord& first = core_.Slot(listed[0]);
  for (auto* counter : {&first.freeSlots, &first.subtreeFreeSlots}) {
    std::uint32_t value = counter->load();
    while (value != 0 && !counter->compare_exchange_weak(value, value - 1)) {
    }
  }
  Brel::Net::Redirect packet;
  packet.count = count;
  packet.client = knocker;
  for (std::uint32_t i = 0; i < count; ++i) packet.candidates[i] = core_.Slot(listed[i]).endpoint.Load();
  std::uint8_t out[Redirect::kSize];
  core_.Send({out, Encode(packet, out)}, knocker, now);
}

int ServerAdmission::FindSlot(const Endpoint& sender, std::uint32_t token, bool& held) const {
  // The sender's own slot first: a slot freed before it must not give one client two.
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (slot.endpoint.Load() == sender && slot.token.load() == token) {
      held = slot.state.load() != kFree;
      return static_cast<int>(i);
    }
  }
  held = false;
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    const int state = core_.Slot(static_cast<int>(i)).state.load();
    if (state == kFree || state == kRejected) return static_cast<int>(i);
  }
  return -1;
}

bool ServerAdmission::MayClaim(const Endpoint& sender) const {
  int pending = 0;
  for (std::uint32_t i = 0; i < core_.MaxPeers(); ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (HoldsJoinData(slot.state.load()) && slot.endpoint.Load().address == sender.address) ++pending;
  }
  return pending < kPendingSlotsPerAddress;
}

void ServerAdmission::OnJoinData(const JoinData& packet, const Endpoint& sender, std::uint32_t now) {
  if (core_.MaxPeers() == 0) return core_.Drops().Count(DropReason::kState, now);
  if (packet.session != core_.Session()) return core_.Drops().Count(DropReason::kSession, now);
  if (!IsWellFormed(packet.fragment)) return core_.Drops().Count(DropReason::kLength, now);
  bool held = false;
  const int index = FindSlot(sender, packet.token, held);
  if (index < 0) {
    // Admitted while there was room, which others took since: answered as a join request is, so that
    // a full server redirects it rather than leave it sending until it gives up.
    core_.Drops().Count(DropReason::kNoRoom, now);
    return OnJoin(Join{packet.session, packet.token}, sender, now);
  }
  if (!held) {
    if (!MayClaim(sender)) return core_.Drops().Count(DropReason::kNoRoom, now);
    return Claim(index, packet, sender, now);
  }
  PeerRecord& slot = core_.Slot(index);
  std::unique_lock guard(slot.lock);
  const int state = slot.state.load();
  if (state == kReceivingJoinData) {
    slot.silence.store(0);
    const auto added = slot.joinData.Add(packet.fragment, packet.chunk);
    if (added == FragmentAssembler::Result::kDropped) return core_.Drops().Count(DropReason::kLength, now);
    if (added == FragmentAssembler::Result::kComplete && slot.MoveState(kReceivingJoinData, kJoined)) {
      guard.unlock();
      Joined(index);
    }
    return;
  }
  guard.unlock();
  if (state == kConnected || state == kRejected) ResendOnce(index, state, now);
}

void ServerAdmission::Claim(int index, const JoinData& packet, const Endpoint& sender, std::uint32_t now) {
  PeerRecord& slot = core_.Slot(index);
  std::unique_lock guard(slot.lock);
  const int before = slot.state.load();
  if (before != kFree && before != kRejected) return core_.Drops().Count(DropReason::kNoRoom, now);
  slot.endpoint.Store(sender);
  slot.token.store(packet.token);
  slot.freeSlots.store(0);
  slot.subtreeFreeSlots.store(0);
  slot.silence.store(0);
  slot.index.store(index);
  slot.value.store(packet.value);
  // Nothing of the previous occupant carries over to the new one.
  slot.reachable.store(0);
  slot.ResetRoundTrip();
  slot.reply.clear();
  slot.replyResentAt.reset();
  slot.joinData.Reset();
  const auto added = slot.joinData.Add(packet.fragment, packet.chunk);
  if (added == FragmentAssembler::Result::kDropped) return core_.Drops().Count(DropReason::kLength, now);
  const bool complete = added == FragmentAssembler::Result::kComplete;
  slot.state.store(complete ? kJoined : kReceivingJoinData);
  guard.unlock();
  if (complete) Joined(index);
}

void ServerAdmission::Joined(int index) {
  // Only the receiving thread changes the join data, so it may be read without the lock; the callback
  // may then answer at once on this thread.
  PeerRecord& slot = core_.Slot(index);
  const std::vector<std::uint8_t>& data = slot.joinData.Data();
  if (IUDPReceiveCallback* callback = core_.Callback())
    return callback->OnPeerJoined(index, slot.value.load(), data.data(),
                                  static_cast<std::uint32_t>(data.size()));
  // Nobody to decide: every join is accepted with an empty reply.
  AcceptPeer(index, 0, nullptr, 0);
}

void ServerAdmission::OnLeaveNotice(const LeaveNotice& packet, const Endpoint& sender, std::uint32_t now) {
  PeerRecord& slot = core_.Slot(packet.slot);
  std::lock_guard guard(slot.lock);
  if (slot.endpoint.Load() != sender) return core_.Drops().Count(DropReason::kSender, now);
  if (slot.token.load() != packet.token) return core_.Drops().Count(DropReason::kToken, now);
  // Only the thread that moves the slot out of a held state reports it; a free slot stays quiet.
  const int state = slot.state.load();
  if ((state == kConnected || HoldsJoinData(state)) && slot.MoveState(state, kFree))
    if (IUDPReceiveCallback* callback = core_.Callback()) callback->OnPeerLost(packet.slot);
}

void ServerAdmission::OnPeerCheckReport(const Endpoint& sender, const Endpoint& reached, std::uint32_t now) {
  // Counted only from a peer or from a knocker this server introduced: anyone else could make itself
  // reachable and draw every redirect.
  int peer = -1;
  for (std::uint32_t i = 0; i < core_.MaxPeers() && peer < 0; ++i) {
    PeerRecord& slot = core_.Slot(static_cast<int>(i));
    if (slot.state.load() == kConnected && slot.endpoint.Load() == sender) peer = static_cast<int>(i);
  }
  if (peer < 0 && !introduced_.Contains(sender, now)) return core_.Drops().Count(DropReason::kSender, now);
  ReachabilityTable& table = core_.Reachability();
  ReachabilityTable::Entry& entry = table.Touch(sender, now);
  if (peer < 0 && entry.reachable == 0) entry.introduceAgain = true;
  entry.reachable = 1;
  if (peer < 0) return;
  core_.Slot(peer).reachable.store(1);
  // The knocker that reached the peer has its router open toward it now: introduced once more, it is
  // reached in turn.
  if (ReachabilityTable::Entry* knocker = table.FindMutable(reached, now); knocker && knocker->reachable == 0)
    knocker->introduceAgain = true;
}

void ServerAdmission::AcceptPeer(int index, std::uint32_t value, const void* data, int size) {
  Answer(index, kConnected, value, data, size);
}

void ServerAdmission::RejectPeer(int index, std::uint32_t value, const void* data, int size) {
  Answer(index, kRejected, value, data, size);
}

void ServerAdmission::Answer(int index, int answered, std::uint32_t value, const void* data, int size) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= core_.MaxPeers()) return;
  if (size < -1 || size > static_cast<int>(kMaxBlockSize) || (size > 0 && !data)) return;
  PeerRecord& slot = core_.Slot(index);
  std::unique_lock guard(slot.lock);
  if (slot.state.load() == kJoined) {
    if (size == -1) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    slot.reply.assign(bytes, bytes + size);
    slot.value.store(value);
    slot.silence.store(0);
    if (!slot.MoveState(kJoined, answered)) return;  // aged out meanwhile
  } else if (slot.state.load() != answered) {
    return;
  }
  // Repeated join data still on its way draws no resend right after this.
  slot.replyResentAt = host_.Now();
  const auto datagrams = ReplyDatagrams(index, answered);
  const Endpoint peer = slot.endpoint.Load();
  guard.unlock();
  SendAll(datagrams, peer, Pacing::kPaced);
}

std::vector<std::vector<std::uint8_t>> ServerAdmission::ReplyDatagrams(int index, int answered) {
  PeerRecord& slot = core_.Slot(index);
  const std::uint32_t value = slot.value.load();
  if (answered == kRejected) {
    return EncodeBlock(slot.reply, RejectData::kHeaderSize,
                       [&](const FragmentHeader& fragment, Bytes chunk, std::uint8_t* out) {
                         return Encode(RejectData{value, fragment, chunk}, out);
                       });
  }
  const AcceptData header{
      static_cast<std::uint8_t>(index), slot.token.load(), slot.endpoint.Load(), value, {}, {}};
  return EncodeBlock(slot.reply, AcceptData::kHeaderSize,
                     [&](const FragmentHeader& fragment, Bytes chunk, std::uint8_t* out) {
                       AcceptData packet = header;
                       packet.fragment = fragment;
                       packet.chunk = chunk;
                       return Encode(packet, out);
                     });
}

void ServerAdmission::ResendOnce(int index, int answered, std::uint32_t now) {
  PeerRecord& slot = core_.Slot(index);
  std::unique_lock guard(slot.lock);
  if (slot.state.load() != answered) return;
  // A client repeating its whole block draws the reply once per interval, never once per fragment.
  if (slot.replyResentAt && now - *slot.replyResentAt < kResendInterval)
    return core_.Drops().Count(DropReason::kRateLimited, now);
  slot.replyResentAt = now;
  const auto datagrams = ReplyDatagrams(index, answered);
  const Endpoint peer = slot.endpoint.Load();
  guard.unlock();
  // The receiving thread does not sleep.
  SendAll(datagrams, peer, Pacing::kBurst);
}

void ServerAdmission::SendAll(const std::vector<std::vector<std::uint8_t>>& datagrams, const Endpoint& to,
                              Pacing pacing) {
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    if (i > 0 && pacing == Pacing::kPaced) host_.Pause(1);
    core_.Send(datagrams[i], to);
  }
}

}  // namespace Brel::Net
