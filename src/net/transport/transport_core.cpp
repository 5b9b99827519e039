#include "net/transport/transport_core.h"

#include <algorithm>

#include "net/transport/packets.h"

namespace Brel::Net {
namespace {

using Datagram = std::span<const std::uint8_t>;

// A peer or server is lost after this many keep-alive rounds without a word from it.
constexpr std::uint32_t kSilentRounds = 10;
// Free-slot counts a Status carries and the sums made of them stay in this range.
constexpr std::uint32_t kMaxFreeCount = 65535;
// Rows 2, 3 and 7 answer one source at most this often a second.
constexpr std::uint32_t kAnswersPerSecond = 16;
// A PeerCheck step 1 is answered only from an endpoint that a step 0 named this long ago at most.
constexpr std::uint32_t kStep0Memory = 10000;
constexpr std::size_t kSourceTableCapacity = 4096;

std::uint16_t RoundTripSample(std::uint32_t now, std::uint32_t pingTime) {
  return static_cast<std::uint16_t>(now - pingTime);
}

std::uint32_t ClampCount(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxFreeCount));
}

void ResetRecord(PeerRecord& record) {
  record.endpoint.Store({});
  record.state.store(kFree);
  record.index.store(-1);
  record.token.store(0);
  record.silence.store(0);
  record.freeSlots.store(0);
  record.subtreeFreeSlots.store(0);
  record.value.store(0);
  record.reachable.store(0);
  record.pingTime.store(0);
  record.joinData.Reset();
  record.replyData.Reset();
  record.ResetRoundTrip();
}

}  // namespace

TransportCore::TransportCore(DatagramPort& port)
    : port_(port),
      reachability_(256),
      namedByStep0_(kStep0Memory, kSourceTableCapacity),
      answers_(kAnswersPerSecond, kSourceTableCapacity) {}

void TransportCore::Start(std::uint32_t maxPeers, const SessionId& session, const Endpoint& local) {
  local_ = local;
  host_.Store(local);
  session_ = session;
  maxPeers_ = maxPeers;
  slots_ = std::make_unique<PeerRecord[]>(maxPeers);
  reachability_.SetCapacity(4 * std::size_t{maxPeers} + 256);
  ResetRecord(client_);
  {
    std::lock_guard guard(candidateLock_);
    candidates_ = Candidates{};
  }
  round_ = Round{};
}

void TransportCore::ClearSlots() {
  maxPeers_ = 0;
  slots_.reset();
}

int TransportCore::GetPeerState(int index) const {
  return InRange(index) ? slots_[static_cast<std::size_t>(index)].state.load() : kFree;
}

std::string TransportCore::GetPeerAddress(int index) const {
  return InRange(index) ? ToString(slots_[static_cast<std::size_t>(index)].endpoint.Load()) : std::string();
}

std::uint32_t TransportCore::GetPeerRTT(int index) const {
  return InRange(index)
             ? slots_[static_cast<std::size_t>(index)].roundTripTime.load(std::memory_order_relaxed)
             : 0;
}

void TransportCore::Send(Datagram datagram, const Endpoint& to, std::uint32_t now) {
  if (!port_.Send(datagram, to)) Drop(DropReason::kSendFailed, now);
}

void TransportCore::Send(Datagram datagram, const Endpoint& to) {
  Send(datagram, to, lastNow_.load(std::memory_order_relaxed));
}

bool TransportCore::IsConnectedSlot(const Endpoint& endpoint) const {
  for (std::uint32_t i = 0; i < maxPeers_; ++i)
    if (slots_[i].state.load() == kConnected && slots_[i].endpoint.Load() == endpoint) return true;
  return false;
}

bool TransportCore::IsServer(const Endpoint& endpoint) const {
  return client_.state.load() == kConnected && client_.endpoint.Load() == endpoint;
}

void TransportCore::Dispatch(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  lastNow_.store(now, std::memory_order_relaxed);
  if (datagram.empty()) return Drop(DropReason::kUnknownType, now);
  switch (datagram[0]) {
    case kStatusReply: return OnStatusReply(datagram, sender, now);
    case kPingReply: return OnPingReply(datagram, sender, now);
    case kRelayRequest: return OnRelayRequest(datagram, sender, now);
    case kRelayNotice: return OnRelayNotice(datagram, sender, now);
    case kPunch: return OnPunch(datagram, sender, now);
    case kPing: return OnPing(datagram, sender, now);
    case kStatus: return OnStatus(datagram, sender, now);
    case kPeerCheck: return OnPeerCheck(datagram, sender, now);
    case kJoin:
    case kJoinData:
    case kAcceptData:
    case kRejectData:
    case kRedirect:
    case kKickNotice:
    case kLeaveNotice: return OnJoinPacket(datagram, sender, now);
    case kNoEffect: return;
    case kServerData: return OnServerData(datagram, sender, now);
    case kPeerData: return OnPeerData(datagram, sender, now);
    default: return Drop(DropReason::kUnknownType, now);
  }
}

void TransportCore::OnStatusReply(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto reply = DecodeStatusReply(datagram);
  if (!reply) return Drop(DropReason::kLength, now);
  if (client_.endpoint.Load() != sender) return Drop(DropReason::kSender, now);
  if (client_.token.load() != reply->token) return Drop(DropReason::kToken, now);
  client_.AddRoundTripSample(RoundTripSample(now, client_.pingTime.load()));
}

void TransportCore::OnPingReply(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto reply = DecodePingReply(datagram);
  if (!reply) return Drop(DropReason::kLength, now);
  if (!InRange(reply->slot)) return Drop(DropReason::kSlot, now);
  PeerRecord& slot = slots_[reply->slot];
  if (slot.endpoint.Load() != sender) return Drop(DropReason::kSender, now);
  if (slot.token.load() != reply->token) return Drop(DropReason::kToken, now);
  slot.AddRoundTripSample(RoundTripSample(now, slot.pingTime.load()));
}

bool TransportCore::MayAnswer(const Endpoint& named, const Endpoint& sender, std::uint32_t now,
                              bool checkNamed) {
  if (checkNamed && !IsAnswerableEndpoint(named, sender)) {
    Drop(DropReason::kNamedEndpoint, now);
    return false;
  }
  if (!answers_.Allow(sender, now)) {
    Drop(DropReason::kRateLimited, now);
    return false;
  }
  return true;
}

void TransportCore::OnRelayRequest(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto request = DecodeEndpointNotice(datagram);
  if (!request) return Drop(DropReason::kLength, now);
  // Only our peers and knockers that showed our session may ask, and only toward one of our peers.
  if (!IsConnectedSlot(sender) && !reachability_.Find(sender, now)) return Drop(DropReason::kSender, now);
  if (!IsConnectedSlot(request->endpoint)) return Drop(DropReason::kNamedEndpoint, now);
  if (!MayAnswer(request->endpoint, sender, now, true)) return;
  std::uint8_t out[EndpointNotice::kSize];
  Send({out, Encode(EndpointNotice{kRelayNotice, sender}, out)}, request->endpoint, now);
}

void TransportCore::OnRelayNotice(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto notice = DecodeEndpointNotice(datagram);
  if (!notice) return Drop(DropReason::kLength, now);
  if (!IsServer(sender)) return Drop(DropReason::kSender, now);
  if (!MayAnswer(notice->endpoint, sender, now, true)) return;
  // The datagram opens this node's router to the requester. Only a node with a free slot sends it as a
  // Punch: a Punch makes the requester send its join data here, which a full node would drop until the
  // requester gives up, while its next Join, let in now, draws a Redirect.
  std::uint8_t out[1] = {HasFreeSlot() ? std::uint8_t{kPunch} : std::uint8_t{kNoEffect}};
  Send({out, 1}, notice->endpoint, now);
}

bool TransportCore::HasFreeSlot() const {
  for (std::uint32_t i = 0; i < maxPeers_; ++i) {
    const int state = slots_[i].state.load();
    if (state == kFree || state == kRejected) return true;
  }
  return false;
}

void TransportCore::OnPunch(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  if (datagram.size() != 1) return Drop(DropReason::kLength, now);
  if (client_.state.load() != kKnocking) return Drop(DropReason::kState, now);
  const bool candidate = WithCandidates([&](Candidates& c) {
    const auto listed = c.list.begin() + std::min<std::uint32_t>(c.count, c.list.size());
    if (std::find(c.list.begin(), listed, sender) == listed) return false;
    c.joinTarget = sender;
    return true;
  });
  if (!candidate) return Drop(DropReason::kSender, now);
  client_.MoveState(kKnocking, kSendingJoinData);
}

void TransportCore::OnPing(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto ping = DecodePing(datagram);
  if (!ping) return Drop(DropReason::kLength, now);
  const Endpoint server = client_.endpoint.Load();
  if (server != sender) return Drop(DropReason::kSender, now);
  if (client_.token.load() != ping->token) return Drop(DropReason::kToken, now);
  client_.silence.store(0);
  std::uint8_t out[PingReply::kSize];
  const PingReply reply{static_cast<std::uint8_t>(client_.index.load()), ping->token, ping->stamp};
  Send({out, Encode(reply, out)}, server, now);
}

void TransportCore::OnStatus(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto status = DecodeStatus(datagram);
  if (!status) return Drop(DropReason::kLength, now);
  if (!InRange(status->slot)) return Drop(DropReason::kSlot, now);
  PeerRecord& slot = slots_[status->slot];
  if (slot.endpoint.Load() != sender) return Drop(DropReason::kSender, now);
  if (slot.token.load() != status->token) return Drop(DropReason::kToken, now);
  slot.freeSlots.store(ClampCount(status->freeSlots));
  slot.subtreeFreeSlots.store(ClampCount(status->subtreeFreeSlots));
  slot.silence.store(0);
  std::uint8_t out[StatusReply::kSize];
  Send({out, Encode(StatusReply{status->token, status->stamp}, out)}, sender, now);
}

void TransportCore::OnPeerCheck(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  const auto check = DecodePeerCheck(datagram);
  if (!check) return Drop(DropReason::kLength, now);
  std::uint8_t out[PeerCheck::kSize];
  switch (check->step) {
    case 0: {
      // An introduction: only from the server we joined or the one we are joining.
      const int state = client_.state.load();
      const bool joining =
          (state == kKnocking || state == kSendingJoinData) && WithCandidates([&](Candidates& c) {
            return sender == c.joinTarget || (c.index < c.count && sender == c.list[c.index]);
          });
      if (!IsServer(sender) && !joining) return Drop(DropReason::kSender, now);
      if (!MayAnswer(check->endpoint, sender, now, true)) return;
      namedByStep0_.Remember(check->endpoint, now);
      return Send({out, Encode(PeerCheck{1, sender}, out)}, check->endpoint, now);
    }
    case 1: {
      if (!namedByStep0_.Contains(sender, now)) return Drop(DropReason::kSender, now);
      if (!MayAnswer(check->endpoint, sender, now, false)) return;
      const Endpoint target = WithCandidates([](Candidates& c) { return c.joinTarget; });
      if (target.port == 0) return Drop(DropReason::kState, now);  // no server to report to
      return Send({out, Encode(PeerCheck{2, sender}, out)}, target, now);
    }
    case 2:
      if (!joinProtocol_) return Drop(DropReason::kUnhandled, now);
      return joinProtocol_->OnPeerCheckReport(sender, check->endpoint, now);
    default: return Drop(DropReason::kState, now);
  }
}

void TransportCore::OnJoinPacket(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  // Each packet is decoded (its length checked) before it reaches the join protocol.
  auto hand = [&](const auto& packet, auto handler) {
    if (!packet) return Drop(DropReason::kLength, now);
    if (!joinProtocol_) return Drop(DropReason::kUnhandled, now);
    (joinProtocol_->*handler)(*packet, sender, now);
  };
  auto fromJoinTarget = [&] { return WithCandidates([&](Candidates& c) { return c.joinTarget == sender; }); };
  switch (datagram[0]) {
    case kJoin: return hand(DecodeJoin(datagram), &JoinProtocol::OnJoin);
    case kJoinData: return hand(DecodeJoinData(datagram), &JoinProtocol::OnJoinData);
    case kAcceptData: {
      const auto packet = DecodeAcceptData(datagram);
      if (packet && !fromJoinTarget()) return Drop(DropReason::kSender, now);
      return hand(packet, &JoinProtocol::OnAcceptData);
    }
    case kRejectData: {
      const auto packet = DecodeRejectData(datagram);
      if (packet && !fromJoinTarget()) return Drop(DropReason::kSender, now);
      return hand(packet, &JoinProtocol::OnRejectData);
    }
    case kRedirect: return hand(DecodeRedirect(datagram), &JoinProtocol::OnRedirect);
    case kKickNotice: return hand(DecodeKickNotice(datagram), &JoinProtocol::OnKickNotice);
    case kLeaveNotice: {
      const auto packet = DecodeLeaveNotice(datagram);
      if (packet && !InRange(packet->slot)) return Drop(DropReason::kSlot, now);
      return hand(packet, &JoinProtocol::OnLeaveNotice);
    }
    default: return Drop(DropReason::kUnknownType, now);
  }
}

void TransportCore::OnServerData(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  if (client_.endpoint.Load() != sender) return Drop(DropReason::kSender, now);
  // Data of a connection that has ended must not reach the scripts.
  if (client_.state.load() != kConnected) return Drop(DropReason::kState, now);
  client_.silence.store(0);
  if (IUDPReceiveCallback* callback = Callback())
    callback->OnReceiveFromServer(datagram.data() + 1, static_cast<std::uint32_t>(datagram.size() - 1));
}

void TransportCore::OnPeerData(Datagram datagram, const Endpoint& sender, std::uint32_t now) {
  if (datagram.size() < 2) return Drop(DropReason::kLength, now);
  const int index = datagram[1];
  if (!InRange(index)) return Drop(DropReason::kSlot, now);
  PeerRecord& slot = slots_[index];
  if (slot.state.load() != kConnected) return Drop(DropReason::kState, now);
  if (slot.endpoint.Load() != sender) return Drop(DropReason::kSender, now);
  slot.silence.store(0);
  if (IUDPReceiveCallback* callback = Callback())
    callback->OnReceiveFromPeer(index, datagram.data() + 2, static_cast<std::uint32_t>(datagram.size() - 2));
}

std::uint32_t TransportCore::KeepAliveStep(std::uint32_t now) {
  lastNow_.store(now, std::memory_order_relaxed);
  if (round_.next == 0) {
    round_.step = 1000 / (round_.lastCount + 1) + 1;
    round_.connected = 0;
    round_.subtreeSum = 0;
  }
  while (round_.next < maxPeers_) {
    const int index = static_cast<int>(round_.next++);
    PeerRecord& slot = slots_[index];
    const int state = slot.state.load();
    if (state == kConnected) {
      ++round_.connected;
      round_.subtreeSum = ClampCount(std::uint64_t{round_.subtreeSum} + slot.subtreeFreeSlots.load());
      std::uint8_t out[Ping::kSize];
      slot.pingTime.store(now);
      Send({out, Encode(Ping{slot.token.load(), now}, out)}, slot.endpoint.Load(), now);
      // Only the thread that moves the slot out of the connected state reports the loss.
      if (slot.silence.fetch_add(1) + 1 >= kSilentRounds && slot.MoveState(kConnected, kFree))
        if (IUDPReceiveCallback* callback = Callback()) callback->OnPeerLost(index);
      return round_.step;
    }
    // A slot waiting on join data or on the decision is given back after as long, without a report.
    if ((state == kJoined || state == kReceivingJoinData) && slot.silence.fetch_add(1) + 1 >= kSilentRounds)
      slot.MoveState(state, kFree);
  }
  if (client_.state.load() == kConnected) {
    const std::uint32_t free = maxPeers_ - round_.connected;
    Status status;
    status.slot = static_cast<std::uint8_t>(client_.index.load());
    status.token = client_.token.load();
    status.freeSlots = free;
    status.subtreeFreeSlots = ClampCount(std::uint64_t{free} + round_.subtreeSum);
    status.stamp = now;
    client_.pingTime.store(now);
    std::uint8_t out[Status::kSize];
    Send({out, Encode(status, out)}, client_.endpoint.Load(), now);
    if (client_.silence.fetch_add(1) + 1 >= kSilentRounds && client_.MoveState(kConnected, kFree))
      if (IUDPReceiveCallback* callback = Callback()) callback->OnDisconnected();
  }
  round_.lastCount = round_.connected;
  round_.next = 0;
  return round_.step;
}

void TransportCore::SendToServer(const void* data, std::uint32_t size) {
  if (client_.state.load() != kConnected || size > kMaxPayload) return;
  std::uint8_t out[kMaxPayload + 2];
  const std::size_t length = EncodePeerData(out, static_cast<std::uint8_t>(client_.index.load()),
                                            {static_cast<const std::uint8_t*>(data), size});
  Send({out, length}, client_.endpoint.Load());
}

void TransportCore::SendTo(int index, const void* data, std::uint32_t size) {
  if (!InRange(index) || size > kMaxPayload) return;
  PeerRecord& slot = slots_[static_cast<std::size_t>(index)];
  if (slot.state.load() != kConnected) return;
  std::uint8_t out[kMaxPayload + 1];
  Send({out, EncodeServerData(out, {static_cast<const std::uint8_t*>(data), size})}, slot.endpoint.Load());
}

void TransportCore::Broadcast(const void* data, std::uint32_t size) {
  if (size > kMaxPayload) return;
  std::uint8_t out[kMaxPayload + 1];
  const std::size_t length = EncodeServerData(out, {static_cast<const std::uint8_t*>(data), size});
  for (std::uint32_t i = 0; i < maxPeers_; ++i)
    if (slots_[i].state.load() == kConnected) Send({out, length}, slots_[i].endpoint.Load());
}

void TransportCore::Kick(int index, bool flag) {
  if (!InRange(index)) return;
  PeerRecord& slot = slots_[static_cast<std::size_t>(index)];
  std::unique_lock guard(slot.lock);
  if (!slot.MoveState(kConnected, kFree)) return;
  if (IUDPReceiveCallback* callback = Callback()) callback->OnPeerLost(index);
  const KickNotice notice{slot.token.load(), static_cast<std::uint8_t>(flag && local_ != host_.Load())};
  const Endpoint peer = slot.endpoint.Load();
  guard.unlock();
  std::uint8_t out[KickNotice::kSize];
  Send({out, Encode(notice, out)}, peer);
}

void TransportCore::Leave() {
  std::unique_lock guard(client_.lock);
  if (!client_.MoveState(kConnected, kFree)) return;
  const LeaveNotice notice{client_.token.load(), static_cast<std::uint8_t>(client_.index.load())};
  if (IUDPReceiveCallback* callback = Callback()) callback->OnDisconnected();
  guard.unlock();
  std::uint8_t out[LeaveNotice::kSize];
  Send({out, Encode(notice, out)}, client_.endpoint.Load());
}

void TransportCore::AdoptPeer(int index, const Endpoint& peer, std::uint32_t token) {
  PeerRecord& slot = slots_[static_cast<std::size_t>(index)];
  std::lock_guard guard(slot.lock);
  slot.endpoint.Store(peer);
  slot.token.store(token);
  slot.index.store(index);
  slot.silence.store(0);
  slot.state.store(kConnected);
}

void TransportCore::AdoptServer(const Endpoint& server, std::uint32_t token, int index) {
  WithCandidates([&](Candidates& c) { c.joinTarget = server; });
  std::lock_guard guard(client_.lock);
  client_.endpoint.Store(server);
  client_.token.store(token);
  client_.index.store(index);
  client_.silence.store(0);
  client_.state.store(kConnected);
}

void TransportCore::BeginKnocking(std::span<const Endpoint> candidates) {
  WithCandidates([&](Candidates& c) {
    c = Candidates{};
    c.count = static_cast<std::uint32_t>(std::min(candidates.size(), c.list.size()));
    std::copy_n(candidates.begin(), c.count, c.list.begin());
    if (c.count) c.joinTarget = c.introducer = c.list[0];
  });
  client_.state.store(kKnocking);
}

}  // namespace Brel::Net
