#include "net/transport/client_handshake.h"

#include <algorithm>

#include "net/transport/resolve.h"

namespace Brel::Net {

bool ClientHandshake::Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) {
  const bool keep = size == kKeepJoinData && !data;
  if (!keep && (size >= kKeepJoinData || (size > 0 && !data))) return false;
  host_.StopHandshake();
  if (!keep) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    joinData_.assign(bytes, bytes + size);
  }
  PeerRecord& client = core_.Client();
  {
    std::lock_guard guard(client.lock);
    client.replyData.Reset();
  }
  if (host) {
    client.state.store(kFree);
    const auto resolved = ResolveIPv4(host, port);
    if (!resolved) return false;
    core_.SetHostEndpoint(*resolved);
  }
  StartAttempt();
  return true;
}

void ClientHandshake::Reconnect() {
  host_.StopHandshake();
  StartAttempt();
}

void ClientHandshake::StartAttempt() {
  // A new token for every attempt, even two in one millisecond: replies to the last one are not ours.
  std::uint32_t token = host_.Now();
  if (token == lastToken_) ++token;
  lastToken_ = token;
  PeerRecord& client = core_.Client();
  {
    std::lock_guard guard(client.lock);
    client.index.store(0);
    client.replyData.Reset();
    client.token.store(token);
  }
  const Endpoint host = core_.HostEndpoint();
  core_.WithCandidates([&](TransportCore::Candidates& c) {
    c = TransportCore::Candidates{};
    c.list[0] = host;
    c.count = 1;
    c.joinTarget = c.introducer = host;
  });
  const SessionId& session = core_.Session();
  joinDataDatagrams_ = EncodeBlock(joinData_, JoinData::kHeaderSize,
                                   [&](const FragmentHeader& fragment, Bytes chunk, std::uint8_t* out) {
                                     return Encode(JoinData{session, token, 0, fragment, chunk}, out);
                                   });
  Encode(Join{session, token}, join_);
  rounds_ = 0;
  client.state.store(kKnocking);
  host_.StartHandshake([this](std::uint32_t now) { return Pass(now); });
}

std::optional<std::uint32_t> ClientHandshake::Pass(std::uint32_t now) {
  switch (core_.Client().state.load()) {
    case kKnocking: {
      bool failed = false;
      Knock(now, failed);
      if (failed) {
        Fail(kKnocking);
        return std::nullopt;
      }
      return kPassInterval;
    }
    case kSendingJoinData: {
      SendJoinData(now);
      if (core_.Client().state.load() == kSendingJoinData) return kPassInterval;
      return std::nullopt;
    }
    default: return std::nullopt;  // connected, rejected, failed or idle: the attempt is over
  }
}

void ClientHandshake::Knock(std::uint32_t now, bool& failed) {
  const Endpoint host = core_.HostEndpoint();
  Endpoint candidate, introducer;
  bool relay = false;
  failed = core_.WithCandidates([&](TransportCore::Candidates& c) {
    if (++c.tries > kTriesPerCandidate) {
      if (++c.index >= c.count) {
        if (++rounds_ >= kRounds) return true;
        c.list[0] = host;
        c.count = 1;
        c.index = 0;
      }
      c.tries = 0;
    }
    candidate = c.list[c.index];
    introducer = c.introducer;
    // Now and then the introducer tells the candidate this node's address, and the candidate's Punch
    // opens the way through this node's router.
    relay = candidate != introducer && c.tries > 2 && c.tries % 2 == 1;
    return false;
  });
  if (failed) return;
  core_.Send({join_, Join::kSize}, candidate, now);
  if (relay) {
    std::uint8_t out[EndpointNotice::kSize];
    core_.Send({out, Encode(EndpointNotice{kRelayRequest, candidate}, out)}, introducer, now);
  }
}

void ClientHandshake::SendJoinData(std::uint32_t now) {
  const Endpoint target = core_.WithCandidates([](TransportCore::Candidates& c) { return c.joinTarget; });
  for (std::size_t i = 0; i < joinDataDatagrams_.size(); ++i) {
    if (i > 0) host_.Pause(1);
    core_.Send(joinDataDatagrams_[i], target, now);
  }
  const Endpoint host = core_.HostEndpoint();
  const bool over = core_.WithCandidates([&](TransportCore::Candidates& c) {
    if (++c.tries <= kTriesPerCandidate) return false;
    c.list[0] = host;
    c.count = 1;
    c.index = 0;
    c.tries = 0;
    return true;
  });
  if (over) Fail(kSendingJoinData);
}

void ClientHandshake::Fail(int from) {
  if (!core_.Client().MoveState(from, kFailed)) return;  // a reply completed meanwhile
  if (IUDPReceiveCallback* callback = core_.Callback()) callback->OnConnectRejected(1, nullptr, 0);
}

const std::vector<std::uint8_t>* ClientHandshake::AddReply(const FragmentHeader& fragment, Bytes chunk,
                                                           std::uint32_t now) {
  PeerRecord& client = core_.Client();
  if (client.state.load() != kSendingJoinData) {
    core_.Drops().Count(DropReason::kState, now);
    return nullptr;
  }
  const auto added = client.replyData.Add(fragment, chunk);
  if (added == FragmentAssembler::Result::kDropped) core_.Drops().Count(DropReason::kLength, now);
  return added == FragmentAssembler::Result::kComplete ? &client.replyData.Data() : nullptr;
}

void ClientHandshake::OnAcceptData(const AcceptData& packet, const Endpoint& sender, std::uint32_t now) {
  PeerRecord& client = core_.Client();
  std::lock_guard guard(client.lock);
  // The reply to another attempt (an earlier one at the same server) is not this one's.
  if (packet.token != client.token.load()) return core_.Drops().Count(DropReason::kToken, now);
  const auto* reply = AddReply(packet.fragment, packet.chunk, now);
  if (!reply) return;
  client.endpoint.Store(sender);
  client.index.store(packet.slot);
  client.silence.store(0);
  client.ResetRoundTrip();
  if (!client.MoveState(kSendingJoinData, kConnected)) return;
  if (IUDPReceiveCallback* callback = core_.Callback())
    callback->OnConnectAccepted(packet.slot, packet.value, reply->data(),
                                static_cast<std::uint32_t>(reply->size()));
}

void ClientHandshake::OnRejectData(const RejectData& packet, const Endpoint&, std::uint32_t now) {
  PeerRecord& client = core_.Client();
  std::lock_guard guard(client.lock);
  const auto* reply = AddReply(packet.fragment, packet.chunk, now);
  if (!reply || !client.MoveState(kSendingJoinData, kRejected)) return;
  if (IUDPReceiveCallback* callback = core_.Callback())
    callback->OnConnectRejected(packet.value, reply->data(), static_cast<std::uint32_t>(reply->size()));
}

void ClientHandshake::OnRedirect(const Redirect& packet, const Endpoint& sender, std::uint32_t now) {
  PeerRecord& client = core_.Client();
  std::lock_guard guard(client.lock);
  const int state = client.state.load();
  if (state != kKnocking && state != kSendingJoinData) return core_.Drops().Count(DropReason::kState, now);
  if (packet.count < 1 || packet.count > Redirect::kMaxCandidates)
    return core_.Drops().Count(DropReason::kLength, now);
  const auto listed = packet.candidates.begin() + packet.count;
  if (!std::all_of(packet.candidates.begin(), listed,
                   [&](const Endpoint& candidate) { return IsAnswerableEndpoint(candidate, sender); }))
    return core_.Drops().Count(DropReason::kNamedEndpoint, now);
  // Only a server this node is joining may steer it elsewhere.
  const bool taken = core_.WithCandidates([&](TransportCore::Candidates& c) {
    const auto known = c.list.begin() + std::min<std::uint32_t>(c.count, c.list.size());
    if (sender != c.joinTarget && sender != c.introducer && std::find(c.list.begin(), known, sender) == known)
      return false;
    c.introducer = sender;
    if (std::find(packet.candidates.begin(), listed, c.joinTarget) == listed) {
      std::copy(packet.candidates.begin(), listed, c.list.begin());
      c.count = packet.count;
      c.index = 0;
      c.tries = 0;
    }
    return true;
  });
  if (!taken) return core_.Drops().Count(DropReason::kSender, now);
  client.MoveState(state, kKnocking);
}

void ClientHandshake::OnKickNotice(const KickNotice& packet, const Endpoint& sender, std::uint32_t now) {
  PeerRecord& client = core_.Client();
  std::lock_guard guard(client.lock);
  // Only the server of this connection, naming this connection, may end it.
  if (client.state.load() != kConnected) return core_.Drops().Count(DropReason::kState, now);
  if (client.endpoint.Load() != sender) return core_.Drops().Count(DropReason::kSender, now);
  if (client.token.load() != packet.token) return core_.Drops().Count(DropReason::kToken, now);
  if (!client.MoveState(kConnected, kFree)) return;
  if (IUDPReceiveCallback* callback = core_.Callback()) callback->OnDisconnected();
}

}  // namespace Brel::Net
