#include "net/nodes/network_input_session.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "input/replay/input_recorder.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "net/nodes/script_instance.h"

namespace Torvan {

namespace {

constexpr std::size_t kWords = kInputFramesWords;

}  // namespace

std::uint64_t SteadyNanoseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

NetworkInputSession::PartnerEntry::PartnerEntry(InputPartner partner, std::uint8_t player,
                                                std::size_t players, std::uint64_t now)
    : partner(std::move(partner)),
      player(player),
      held(std::make_unique<std::atomic<std::uint32_t>[]>(players)),
      lastReceive(now) {}

NetworkInputSession::NetworkInputSession(NanosecondClock clock) : clock_(std::move(clock)) {}

NetworkInputSession::~NetworkInputSession() = default;

void NetworkInputSession::Init(int playerCount, bool value, const Sqrat::Object& localDevice, HSQUIRRELVM vm,
                               Sqrat::Object& recorderObject, Sqrat::Object& deviceObject) {
  SetDevice(localDevice);
  value_ = value;
  playerCount_ = playerCount;
  const auto players = static_cast<std::size_t>(playerCount);
  indexMap_.assign(players, kNoEntry);
  recorder_ = Sqrat::SharedPoolAllocator<InputRecorder>::MakeShared();
  recorderObject = InstanceOf(vm, recorder_);
  if (vm) sq_newarray(vm, 0);
  playerDevices_.clear();
  for (int i = 0; i < playerCount; ++i) {
    std::shared_ptr<InputSingle> device = Sqrat::SharedPoolAllocator<InputSingle>::MakeShared();
    recorder_->SetSharedDevice(i, device);
    recorder_->ResetTrack(i);
    recorder_->BeginPlay(i);
    if (vm) {
      InstanceOf(vm, device).Push(vm);
      sq_arrayappend(vm, -2);
    }
    playerDevices_.push_back(std::move(device));
  }
  if (vm) {
    deviceObject = Sqrat::Object(vm, -1);
    sq_poptop(vm);
  } else {
    deviceObject = {};
  }
  framesMessage_.assign(InputFramesBytes(players), 0);
  resendMessage_.assign(InputFramesBytes(players), 0);
  counts_.assign(players, 0);
  resendCounts_.assign(players, 0);
}

void NetworkInputSession::AddPartner(std::uint8_t player, InputPartner partner) {
  if (player >= playerCount_) return;
  indexMap_[player] = static_cast<std::uint8_t>(entries_.size());
  entries_.push_back(std::make_unique<PartnerEntry>(std::move(partner), player,
                                                    static_cast<std::size_t>(playerCount_), clock_()));
}

void NetworkInputSession::Start(std::uint32_t id, std::uint8_t ownIndex) {
  if (id == 0 || ownIndex >= playerCount_) return;
  ownIndex_.store(ownIndex, std::memory_order_release);
  id_.store(id, std::memory_order_release);
}

bool NetworkInputSession::AllStarted() {
  const std::uint32_t id = Id();
  bool all = true;
  for (const auto& entry : entries_) {
    if (entry->sessionIdSeen.load(std::memory_order_acquire) == id) continue;
    all = false;
    std::uint8_t start[kSyncStartBytes];
    EncodeSyncStart(start, {static_cast<std::uint8_t>(playerCount_), entry->player, id});
    entry->partner.send(start, kSyncStartBytes);
  }
  return all;
}

std::int32_t NetworkInputSession::TrackCount(int player) const {
  const Brel::InputRecorder::Device* track = recorder_->Track(player);
  return track ? track->Count() : 0;
}

std::uint32_t NetworkInputSession::Delay() const {
  std::uint32_t delay = 0;
  for (const auto& entry : entries_) {
    const std::uint32_t roundTrip = entry->partner.roundTrip();
    const std::uint32_t reach = relayed_ ? roundTrip : roundTrip / 2;
    delay = std::max(delay, (reach + kFrameMs - 1) / kFrameMs);
  }
  return delay;
}

void NetworkInputSession::Step() {
  const std::uint32_t id = Id();
  if (id == 0) return;
  const std::uint64_t now = clock_();
  for (const auto& entry : entries_) {
    if (entry->dropped || entry->partnerFrames.load(std::memory_order_acquire) == 0) continue;
    // A message the receiving thread stamped after `now` was read is no silence.
    const std::uint64_t last = entry->lastReceive.load(std::memory_order_acquire);
    if (last >= now || now - last <= kSilenceNs) continue;
    // Once: a later child in the slot is no part of this session.
    entry->dropped = true;
    entry->partner.drop();
  }

  const int own = OwnIndex();
  const Brel::InputRecorder::Device* track = recorder_->Track(own);
  const std::uint64_t count = static_cast<std::uint64_t>(track->Count());
  const std::uint64_t ahead = count - std::min<std::uint64_t>(count, track->Position());
  bool partnersNear = true;
  for (const auto& entry : entries_)
    if (count >= entry->partnerFrames.load(std::memory_order_acquire) + std::uint64_t{kMaxLead})
      partnersNear = false;
  if (ahead <= std::uint64_t{Delay()} + 1 && partnersNear)
    recorder_->PushWord(own, localDevice_ ? Brel::InputRecorder::EncodeState(*localDevice_->GetState()) : 0);

  for (const auto& entry : entries_) {
    const std::uint32_t length =
        BuildFrames(framesMessage_, own, entry->held[own].load(std::memory_order_acquire));
    entry->partner.send(framesMessage_.data(), length);
  }
  if (!relay_) return;
  // Every client gets the other clients' frames it lacks.
  for (const auto& entry : entries_) {
    for (const auto& other : entries_) {
      if (other == entry) continue;
      const std::uint32_t held = entry->held[other->player].load(std::memory_order_acquire);
      if (held >= static_cast<std::uint32_t>(TrackCount(other->player))) continue;
      const std::uint32_t length = BuildFrames(framesMessage_, other->player, held);
      entry->partner.send(framesMessage_.data(), length);
    }
  }
}

std::uint32_t NetworkInputSession::BuildFrames(std::vector<std::uint8_t>& message, int player,
                                               std::uint64_t held) {
  std::vector<std::uint32_t>& counts = &message == &resendMessage_ ? resendCounts_ : counts_;
  for (int j = 0; j < playerCount_; ++j) counts[j] = static_cast<std::uint32_t>(TrackCount(j));
  const std::uint64_t count = counts[player];
  const auto t = static_cast<std::int32_t>(std::min(count, held + kWords));
  const std::int32_t w = std::max<std::int32_t>(t - static_cast<std::int32_t>(kWords), 0);
  std::uint16_t words[kWords] = {};
  const std::int32_t read = recorder_->ReadTrack(player, words, w, t);
  counts[player] = static_cast<std::uint32_t>(t);
  EncodeInputFrames(message.data(), static_cast<std::uint8_t>(player), Id(),
                    std::span<const std::uint16_t>(words, static_cast<std::size_t>(read)), counts);
  return static_cast<std::uint32_t>(message.size());
}

int NetworkInputSession::Available() const {
  std::int32_t available = static_cast<std::int32_t>(kMaxLead);
  for (int i = 0; i < playerCount_; ++i) {
    const Brel::InputRecorder::Device* track = recorder_->Track(i);
    available = std::min(available, std::max(track->Count() - track->Position(), 0));
  }
  return available;
}

void NetworkInputSession::Resend(int player) {
  if (player < 0 || player >= playerCount_ || indexMap_[player] == kNoEntry) return;
  const PartnerEntry& entry = *entries_[indexMap_[player]];
  const int own = OwnIndex();
  const std::uint32_t held = entry.held[own].load(std::memory_order_acquire);
  if (held >= static_cast<std::uint32_t>(TrackCount(own))) return;
  const std::uint32_t length = BuildFrames(resendMessage_, own, held);
  entry.partner.send(resendMessage_.data(), length);
}

void NetworkInputSession::End() {
  if (!recorder_) return;
  for (int i = 0; i < playerCount_; ++i) recorder_->EndTrack(i);
}

void NetworkInputSession::SetDevice(const Sqrat::Object& device) { localDevice_ = ScriptDevice(device); }

bool NetworkInputSession::Accepts(const InputFramesView& message, int fromSlot) const {
  const std::uint32_t id = Id();
  if (id == 0 || message.sessionId != id || message.Players() != static_cast<std::size_t>(playerCount_))
    return false;
  const int sender = message.sender;
  if (sender >= playerCount_) return false;
  if (fromSlot == kFromParent) return sender != OwnIndex();
  return sender == fromSlot + 1 && indexMap_[sender] != kNoEntry;
}

void NetworkInputSession::Record(PartnerEntry& entry, const InputFramesView& message) {
  entry.sessionIdSeen.store(message.sessionId, std::memory_order_release);
  for (int j = 0; j < playerCount_; ++j) entry.held[j].store(message.Count(j), std::memory_order_release);
  entry.partnerFrames.store(message.Count(message.sender), std::memory_order_release);
  entry.lastReceive.store(clock_(), std::memory_order_release);
}

void NetworkInputSession::HandleInputFrames(const InputFramesView& message, int fromSlot) {
  if (!Accepts(message, fromSlot)) return;
  const int sender = message.sender;
  const std::uint32_t n = message.Count(sender);
  // A count no track can reach is forged: it would only stall the session on a gap.
  if (n > static_cast<std::uint32_t>(Brel::InputRecorder::kMaxTrackWords)) return;
  // A client follows its server through player 0's messages only; the relayed ones carry other counts.
  if (const std::uint8_t entry = indexMap_[sender]; entry != kNoEntry) Record(*entries_[entry], message);
  const auto to = static_cast<std::int32_t>(n);
  const std::int32_t from = std::max<std::int32_t>(to - static_cast<std::int32_t>(kWords), 0);
  std::uint16_t words[kWords];
  for (std::int32_t i = 0; i < to - from; ++i) words[i] = message.Word(static_cast<std::size_t>(i));
  recorder_->WriteTrack(sender, words, from, to);
}

void NetworkInputSession::HandleLateFrames(const InputFramesView& message, int fromSlot) {
  if (!Accepts(message, fromSlot)) return;
  const std::uint8_t entry = indexMap_[message.sender];
  if (entry == kNoEntry) return;
  Record(*entries_[entry], message);
  Resend(message.sender);
}

void NetworkInputSession::HandleSyncEnd(const SyncEndView& message, int fromSlot) {
  if (Id() == 0 || message.sessionId != Id() ||
      message.playerIndex >= static_cast<std::uint32_t>(playerCount_))
    return;
  // A child speaks for its own player only.
  if (fromSlot != kFromParent && message.playerIndex != static_cast<std::uint32_t>(fromSlot) + 1) return;
  if (const std::uint8_t entry = indexMap_[message.playerIndex]; entry != kNoEntry)
    entries_[entry]->partnerFrames.store(kEndedFrames, std::memory_order_release);
}

}  // namespace Torvan
